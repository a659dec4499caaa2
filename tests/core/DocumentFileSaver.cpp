// SPDX-License-Identifier: GPL-3.0-or-later
// Saves a page of one repeated byte, as the program would, so that tst_safereplace can kill the
// save from outside: documentfile_saver PATH BYTE SIZE.
#include "AppError.h"
#include "SafeReplace.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 4 || argv[2][0] == '\0')
        return 2;
    const std::string text(std::strtoull(argv[3], nullptr, 10), argv[2][0]);
    try {
        pagoro::ReplaceFileContents(argv[1], text);
    } catch (const pagoro::AppError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
