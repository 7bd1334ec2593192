// Logger: the log file written through the C library's wide stream, texts and
// numbers exactly as given, buffered until the stream is closed.
#include <cwchar>

#include <device/files.h>
#include <kelvara.h>

// Mode "w" creates the file or empties it.
Logger::Logger(const wchar_t* file) : stream(_wfopen(file, L"w")) {}

Logger::~Logger() {
  if (stream != nullptr) fclose(stream);
}

// A log whose file could not be opened writes nothing. "%ls" is the C
// library's wide-string conversion.
void Logger::log(const wchar_t* text) {
  if (stream == nullptr || text == nullptr) return;
  fwprintf(stream, L"%ls", text);
}

void Logger::log(int number) {
  if (stream == nullptr) return;
  fwprintf(stream, L"%d", number);
}
