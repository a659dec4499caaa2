// SPDX-License-Identifier: GPL-3.0-or-later
#include "AppError.h"

#include <cstddef>

namespace pagoro {

// Builds the German messages for the program's failures and hands each back as an AppError by
// value; throwing or showing it is left to the caller. Counts of characters and bytes go through
// withSeparators, while system error numbers are printed plain. DirectoryChangeFailed words the
// codes it knows and passes the others on to IoError.
AppError BufferFull() { return AppError("Text überschreitet Memo-Kapazität"); }

namespace {

// With German thousands separators: 1.000.000.
std::string withSeparators(long long number)
{
    std::string digits = std::to_string(number);
    // Works from the right, so an inserted period never shifts a place still to come: 1000000 has
    // 7 digits, giving periods at 4 and 1, and -2 ends the loop. The index is signed because
    // numbers of up to three digits start it at zero or below.
    for (auto at = std::ptrdiff_t(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(std::size_t(at), 1, '.');
    return digits;
}

} // namespace

AppError FieldFull(long long capacity)
{
    return AppError("Text zu lang für ein Eingabefeld: höchstens " + withSeparators(capacity) +
                    " Zeichen");
}

AppError CutAtNul(long long shown, long long rest)
{
    return AppError("Die Datei enthält ein NUL-Zeichen nach " + withSeparators(shown) +
                    " Bytes: der Rest (" + withSeparators(rest) +
                    " Bytes) wird nicht gezeigt und beim Speichern nicht geschrieben");
}

// The path goes in as data: a % in a file name is no format character.
AppError OpenFailed(const std::string& path)
{
    return AppError("Kann Datei " + path + " nicht öffnen");
}

AppError CreateFailed(const std::string& path)
{
    return AppError("Kann Datei " + path + " nicht erstellen");
}

AppError WriteFailed() { return AppError("Stream-Write-Fehler "); }

AppError DirectoryChangeFailed(int code)
{
    switch (code) {
    case 2: return AppError("Datei nicht gefunden");
    case 3: return AppError("Ungültiger Dateiname");
    case 4: return AppError("Zu viele Dateien geöffnet");
    case 5: return AppError("Dateizugriff verweigert");
    case 100: return AppError("Lesen nach Dateiende (EOF)");
    case 101: return AppError("Kapazität der Diskette/Festplatte erschöpft");
    case 106: return AppError("Ungültige numerische Eingabe");
    default: return IoError(code);
    }
}

AppError BrowserFailed() { return AppError("Kann Browser nicht starten"); }

AppError IoError(int systemError) { return AppError("I/O-Fehler " + std::to_string(systemError)); }

} // namespace pagoro
