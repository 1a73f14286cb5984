// Splits a SCPI command line into fast-setting commands and pass-through text.
#ifndef PARAMODEL_FASTCOMMANDPARSER_H
#define PARAMODEL_FASTCOMMANDPARSER_H

#include "ParaInfo.h"

namespace paramodel {

// Where the parser puts its results; any pointer may be null. Capacities count bytes of text
// (including the NUL) and entries per array.
struct ParseTarget {
    char* szCommandOut;
    int nOutCapacity;
    int* nParaId;
    int* nType;
    int* nSelect;
    double* dDouble;
    int nArrayCapacity;
};

// Parses against one parameter table; a null table stands for an unknown instrument type and
// yields no commands. Returns the number found or a CPcieDeviceInfo::PARSESTATUS.
int ParseFastCommandLine(const ParaInfoStruct* table, const char* szCommmandIn, int nBytesIn, const ParseTarget& target,
                         int& nBytesOut);

}  // namespace paramodel

#endif
