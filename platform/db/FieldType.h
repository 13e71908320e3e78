#pragma once

namespace tolvana::db {

// The column types the system's tables use, as the client library describes them.
enum class FieldType {
    Unknown,
    SmallInt,
    Integer,
    BigInt,
    Float,
    Double,
    Numeric, // an integer column with a scale: NUMERIC(p,s) and DECIMAL(p,s)
    Char,
    VarChar,
    Date,
    Time,
    Timestamp,
    BlobText,
    BlobBinary,
    Boolean,
};

} // namespace tolvana::db
