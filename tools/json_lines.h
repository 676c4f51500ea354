// JSON text for --json: strings escaped as JSON wants them, and bytes that
// may not be UTF-8 given as ripgrep's --json gives them, {"text": "..."}
// when they are UTF-8 and {"bytes": "BASE64"} when not.
#ifndef PICMASK_TOOLS_JSON_LINES_H
#define PICMASK_TOOLS_JSON_LINES_H

#include <cstddef>
#include <string>

namespace picmask_command {

// Appends TextP as a JSON string, quotes included; TextP must be UTF-8.
void AppendJsonString(std::string& Out, const char* TextP, std::size_t Length);

// Appends {"text": ...} or {"bytes": ...} for any bytes.
void AppendJsonData(std::string& Out, const char* BytesP, std::size_t Length);

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool IsUtf8(const char* BytesP, std::size_t Length);

}  // namespace picmask_command

#endif
