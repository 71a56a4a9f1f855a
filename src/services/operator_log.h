#pragma once
// The operator log "operator.log" in the data folder (OperatorLogFileName):
// what the operator did and what came of it, one line per event in the
// program log's form: "dd.mm.yyyy hh:mm:ss", two blanks, the text, CR LF;
// code page 1251. Each line opens and closes the file; a line that cannot
// be written is lost without a report.

#include "foundation/message_log.h"

// printf-style (at most 1024 characters, like every box and log line).
void LogOperator(const char* format, ...) ORMIX_PRINTF_FORMAT(1, 2);
