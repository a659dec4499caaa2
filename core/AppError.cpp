#include "AppError.h"

namespace pagoro {

AppError BufferFull() { return AppError("Text überschreitet Memo-Kapazität"); }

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

} // namespace pagoro
