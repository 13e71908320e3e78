/*
 * Finds the metadata record that a module or the running program exports under one fixed symbol
 * name. readModuleMetadata gets the symbol's address through QLibrary, programMetadata through
 * dlsym; both hand it to copyRecord, which checks it and copies it into Qt values, so the result
 * does not point into a loaded image.
 */
#include "platform/net/ModuleMetadata.h"

#include "platform/net/ModuleRecord.h"

#include <QLibrary>
#include <cstring>
#include <dlfcn.h>

namespace tolvana::net {

namespace {

// The array's size arrives as N, so a productName that fills all 64 bytes yields 64 and no more.
template <std::size_t N> QString boundedText(const char (&text)[N])
{
    return QString::fromUtf8(text, qsizetype(strnlen(text, N)));
}

std::optional<ModuleMetadata> copyRecord(const void *symbol)
{
    // An unresolved symbol arrives here as null and ends as no record.
    const auto *record = static_cast<const TolvanaModuleRecord *>(symbol);
    // A record written by an older layout would be read past its end.
    if (!record || record->magic != TOLVANA_MODULE_RECORD_MAGIC ||
        record->size < sizeof(TolvanaModuleRecord))
        return std::nullopt;
    ModuleMetadata metadata;
    metadata.productName = boundedText(record->productName);
    for (std::size_t i = 0; i < metadata.productVersion.size(); ++i)
        metadata.productVersion[i] = record->productVersion[i];
    metadata.fileDescription = boundedText(record->fileDescription);
    return metadata;
}

} // namespace

std::optional<ModuleMetadata> readModuleMetadata(const QString &fileName)
{
    if (fileName.isEmpty())
        return std::nullopt;
    QLibrary library(fileName);
    library.setLoadHints(QLibrary::PreventUnloadHint);
    if (!library.load())
        return std::nullopt;
    return copyRecord(
        reinterpret_cast<const void *>(library.resolve(TOLVANA_MODULE_RECORD_SYMBOL)));
}

std::optional<ModuleMetadata> programMetadata()
{
    // The program's global scope: the executable first, then the libraries it was linked with.
    void *self = dlopen(nullptr, RTLD_LAZY);
    if (!self)
        return std::nullopt;
    const void *symbol = dlsym(self, TOLVANA_MODULE_RECORD_SYMBOL);
    // This drops just the reference dlopen took; the program stays mapped, so symbol can still be
    // read.
    dlclose(self);
    return copyRecord(symbol);
}

} // namespace tolvana::net
