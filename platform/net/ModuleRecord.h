/* The metadata record a module file, and the program, carries: the product's name, its version in
   four numbers and a description of the file. Each file defines one with TOLVANA_MODULE_RECORD,
   which exports it under a fixed name even from a file built with hidden visibility.
   Plain C data without pointers: reading it needs no relocation, and a name that fills its array
   without an ending NUL cannot lead a reader past the record. */
#pragma once

#include <stdint.h>

#define TOLVANA_MODULE_RECORD_SYMBOL "tolvanaModuleRecord"
/* "TOLV": a symbol of that name that is something else is not taken for a record. */
#define TOLVANA_MODULE_RECORD_MAGIC 0x544f4c56u

typedef struct TolvanaModuleRecord
{
    uint32_t magic;
    uint32_t size; /* sizeof the record as its writer knew it; later fields go at the end */
    uint16_t productVersion[4]; /* major, minor, release, build */
    char productName[64];       /* UTF-8, NUL-terminated unless it fills the array */
    char fileDescription[128];  /* UTF-8, likewise */
} TolvanaModuleRecord;

#ifdef __cplusplus
#define TOLVANA_MODULE_RECORD_LINKAGE extern "C"
#else
#define TOLVANA_MODULE_RECORD_LINKAGE
#endif

/* Every module and the program define a record under the same name, each seen only through its
   own file's handle. The record sits in a section of its own, which also keeps AddressSanitizer
   from taking those same-named definitions for one object defined twice. */
#define TOLVANA_MODULE_RECORD_ATTRIBUTES                                                           \
    __attribute__((visibility("default"), used, section("tolvana_module_record")))

/* One use in one source file of the module (or program). The strings are literals. */
#define TOLVANA_MODULE_RECORD(name, major, minor, release, build, description)                     \
    TOLVANA_MODULE_RECORD_LINKAGE TOLVANA_MODULE_RECORD_ATTRIBUTES const TolvanaModuleRecord       \
        tolvanaModuleRecord = {TOLVANA_MODULE_RECORD_MAGIC,                                        \
                               sizeof(TolvanaModuleRecord),                                        \
                               {major, minor, release, build},                                     \
                               name,                                                               \
                               description}
