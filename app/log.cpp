// The statistics log file and its ASCII transliteration.
#include "app/log.h"
#include "platform/files.h"

// Holds the one log handle that opening, testing and writing share; null means closed. A line is
// converted to ASCII in a stack buffer, gets its line end there and goes to the file in a single
// append.
static void* gLogFile;

bool openLog(const char* path)
{
    // A second call keeps the file already open, whatever path it names. After a failed attempt
    // the handle is still null, so a later call tries again.
    if (gLogFile) return true;
    gLogFile = openAppendFile(path);
    return gLogFile != nullptr;
}

bool logIsOpen() { return gLogFile != nullptr; }

static bool isContinuation(unsigned char c) { return c >= 0x80 && c <= 0xBF; }

void transliterateForLog(TextBuf* out, const char* text)
{
    const unsigned char* s = (const unsigned char*)text;
    while (*s) {
        unsigned char c = *s;
        if (c < 0x80) {
            appendChar(out, (char)c);
            ++s;
            continue;
        }
        // C3 A4 becomes "ae"; a character with this lead byte that is not listed becomes one
        // question mark.
        if (c == 0xC3 && isContinuation(s[1])) {
            const char* r = "?";
            switch (s[1]) {
            case 0xA4: r = "ae"; break;
            case 0xB6: r = "oe"; break;
            case 0xBC: r = "ue"; break;
            case 0x84: r = "Ae"; break;
            case 0x96: r = "Oe"; break;
            case 0x9C: r = "Ue"; break;
            case 0x9F: r = "ss"; break;
            }
            appendText(out, r);
            s += 2;
            continue;
        }
        // The order of the tests matters: a terminator in s[1] fails the first one, so s[2] is not
        // read past the end of the text.
        if (c == 0xE2 && isContinuation(s[1]) && isContinuation(s[2])) {
            const char* r = "?";
            if (s[1] == 0x80 && (s[2] == 0x93 || s[2] == 0x94)) r = "-";
            else if (s[1] == 0x86 && s[2] == 0x92) r = "->";
            else if (s[1] == 0x80 && s[2] == 0xA6) r = "...";
            appendText(out, r);
            s += 3;
            continue;
        }
        // Anything else (other scripts, symbols, a sequence cut short) is one unknown character.
        appendChar(out, '?');
        ++s;
        while (isContinuation(*s)) ++s;
    }
}

void logLine(const char* text)
{
    if (!gLogFile) return;
    char storage[1021];
    TextBuf line = textBuf(storage, sizeof storage);
    transliterateForLog(&line, text);
    appendText(&line, "\r\n");
    appendToFile(gLogFile, storage, line.length);
}
