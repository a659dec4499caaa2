#include "AppError.h"

namespace pagoro {

AppError BufferFull() { return AppError("Text überschreitet Memo-Kapazität"); }

} // namespace pagoro
