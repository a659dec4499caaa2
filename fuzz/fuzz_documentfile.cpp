// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes loaded from a file and saved again: the saved file holds the normalised bytes before
// the first NUL.
#include "DocumentBuffer.h"
#include "DocumentFile.h"
#include "FuzzModel.h"
#include "MemoryEditor.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

namespace {

// Files go to $TMPDIR (scripts/fuzz uses a memory file system there: every save syncs).
std::string ScratchName(const char* what)
{
    const char* folder = std::getenv("TMPDIR");
    return std::string(folder ? folder : "/tmp") + "/pagoro-fuzz-" + std::to_string(::getpid()) +
           "-" + what;
}

void WriteFile(const std::string& name, const std::string& bytes)
{
    std::ofstream(name, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), std::streamsize(bytes.size()));
}

std::string ReadFile(const std::string& name)
{
    std::ifstream file(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string loaded = ScratchName("loaded");
    static const std::string saved = ScratchName("saved");
    // A file with a NUL is kept whole in the recovery folder before it is loaded.
    static const std::string state = ScratchName("state");
    static const int stateSet = ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    static_cast<void>(stateSet);
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    WriteFile(loaded, bytes);

    MemoryEditor editor(std::size_t(1) << 30);
    editor.type("old text\n");
    pagoro::DocumentBuffer document(editor);
    pagoro::LoadDocument(document, loaded);
    pagoro::SaveDocument(document, saved);

    const std::string expected = ModelNormalise(bytes.substr(0, bytes.find('\0')));
    FUZZ_CHECK(document.GetText() == expected);
    FUZZ_CHECK(ReadFile(saved) == expected);
    FUZZ_CHECK(editor.suspended == 0);
    ::unlink(loaded.c_str());
    ::unlink(saved.c_str());
    std::filesystem::remove_all(state);
    return 0;
}
