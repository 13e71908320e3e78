/*
 * Parses an animated cursor in two levels: the outer chunks give the header, the optional rates
 * and order and the frame list, and that list is then split again into images. Counts are checked
 * against the limits and against the chunk sizes before a step is read, and the steps are built
 * before any image is decoded. The first contradiction ends the parse with no result, so callers
 * never see a partial cursor.
 */
#include "platform/ui/AnimatedCursorFile.h"

#include "platform/sys/RegularFile.h"

#include <QtEndian>

namespace tolvana::ui {

namespace {

constexpr qsizetype kChunkHeaderSize = 8;
constexpr qsizetype kHeaderSize = 36;
constexpr int kMaxChunks = 4096;
constexpr quint32 kIconFrames = 0x1;
constexpr quint32 kSequenced = 0x2;
constexpr quint32 kMaxJiffies = 60 * 60;

// Callers check that the bytes are there.
quint32 le32(QByteArrayView data, qsizetype at)
{
    return qFromLittleEndian<quint32>(data.data() + at);
}

// Both are views into the caller's bytes, so a chunk must not outlive them.
struct Chunk
{
    QByteArrayView id;
    QByteArrayView body;
};

// The chunks of a list, each within it; false when one claims more than the list holds. A
// chunk of odd size is followed by a pad byte, which the last one may lack.
bool splitChunks(QByteArrayView list, QList<Chunk> &chunks)
{
    qsizetype at = 0;
    while (at < list.size()) {
        if (list.size() - at < kChunkHeaderSize || chunks.size() >= kMaxChunks)
            return false;
        const QByteArrayView id = list.sliced(at, 4);
        const quint32 size = le32(list, at + 4);
        at += kChunkHeaderSize;
        // The header check above keeps the remainder from going negative, and comparing in 64 bits
        // lets a claimed size near 4 GiB fail here instead of wrapping.
        if (size > quint64(list.size() - at))
            return false;
        chunks.append({id, list.sliced(at, size)});
        at += size;
        // A 3-byte body starting at 8 ends at 11, and the next header is read from 12.
        if (size % 2 != 0 && at < list.size())
            ++at;
    }
    return true;
}

int milliseconds(quint32 jiffies)
{
    // Bounding first also keeps the product within 32 bits: 3600 * 1000 + 30 at most. Adding 30
    // rounds to the nearest, so 1 gives 17 ms and 10 gives 167 ms.
    const quint32 bounded = qBound<quint32>(1, jiffies, kMaxJiffies);
    return int((bounded * 1000 + 30) / 60);
}

// The chunk of that kind; Twice is set when there is more than one.
std::optional<QByteArrayView> single(const QList<Chunk> &chunks, QByteArrayView id, bool &twice)
{
    // The flag is set but never cleared, so one variable can gather duplicates over several calls.
    std::optional<QByteArrayView> found;
    for (const Chunk &chunk : chunks)
        if (chunk.id == id) {
            if (found)
                twice = true;
            found = chunk.body;
        }
    return found;
}

} // namespace

std::optional<AnimatedCursorData> readAnimatedCursor(QByteArrayView Data)
{
    if (Data.size() < 12 || Data.first(4) != "RIFF" || Data.sliced(8, 4) != "ACON")
        return std::nullopt;
    // The size counts from byte 8 and so includes the 4 bytes of "ACON", hence the minimum of 4
    // and the subtraction below. Bytes after it are ignored.
    const quint32 riffSize = le32(Data, 4);
    if (riffSize < 4 || riffSize > quint64(Data.size() - kChunkHeaderSize))
        return std::nullopt;
    QList<Chunk> chunks;
    if (!splitChunks(Data.sliced(12, riffSize - 4), chunks))
        return std::nullopt;

    bool twice = false;
    const auto header = single(chunks, "anih", twice);
    const auto rates = single(chunks, "rate", twice);
    const auto sequence = single(chunks, "seq ", twice);
    std::optional<QByteArrayView> frameList;
    for (const Chunk &chunk : chunks)
        if (chunk.id == "LIST" && chunk.body.size() >= 4 && chunk.body.first(4) == "fram") {
            if (frameList)
                twice = true;
            frameList = chunk.body.sliced(4);
        }
    if (twice || !header || !frameList || header->size() < kHeaderSize)
        return std::nullopt;

    const quint32 frameCount = le32(*header, 4);
    const quint32 stepCount = le32(*header, 8);
    const quint32 defaultRate = le32(*header, 28);
    const quint32 flags = le32(*header, 32);
    if (!(flags & kIconFrames) || frameCount < 1 || frameCount > kMaxCursorFrames ||
        stepCount < 1 || stepCount > kMaxCursorSteps)
        return std::nullopt;
    // Without an order, the steps are the frames in turn.
    if ((flags & kSequenced) && !sequence)
        return std::nullopt;
    // An order chunk is used whenever it is present, even if its flag is not set.
    if (!sequence && stepCount != frameCount)
        return std::nullopt;
    // The step count is already bounded here, so the products stay small. Longer chunks pass,
    // their extra entries unread.
    if ((rates && rates->size() < qsizetype(stepCount) * 4) ||
        (sequence && sequence->size() < qsizetype(stepCount) * 4))
        return std::nullopt;

    AnimatedCursorData cursor;
    for (quint32 i = 0; i < stepCount; ++i) {
        // With 2 frames and the order 0, 1, 0 there are three steps; an entry of 2 would be
        // refused.
        const quint32 frame = sequence ? le32(*sequence, i * 4) : i;
        if (frame >= frameCount)
            return std::nullopt;
        const quint32 jiffies = rates ? le32(*rates, i * 4) : defaultRate;
        cursor.steps.append({int(frame), milliseconds(jiffies)});
    }

    QList<Chunk> icons;
    if (!splitChunks(*frameList, icons))
        return std::nullopt;
    for (const Chunk &icon : icons) {
        if (icon.id != "icon")
            continue;
        // Stops before decoding a surplus image; the check after the loop catches too few.
        // Together they make every step's frame number a valid index.
        if (cursor.frames.size() == qsizetype(frameCount))
            return std::nullopt;
        std::optional<CursorFrame> frame = readCursorImage(icon.body);
        if (!frame)
            return std::nullopt;
        cursor.frames.append(std::move(*frame));
    }
    if (cursor.frames.size() != qsizetype(frameCount))
        return std::nullopt;
    return cursor;
}

std::optional<AnimatedCursorData> readAnimatedCursorFile(const QString &FileName)
{
    // Only a plain file, checked on what was opened: a pipe put in its place is never waited on.
    const std::optional<QByteArray> data = sys::readRegularFile(FileName, kMaxCursorFileSize);
    if (!data)
        return std::nullopt;
    return readAnimatedCursor(*data);
}

} // namespace tolvana::ui
