// SPDX-License-Identifier: GPL-3.0-or-later
#include "TidyCheck.h"

#include "FileDescriptor.h"

#include <tidy/tidy.h>
#include <tidy/tidybuffio.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <tuple>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>
#ifdef __linux__
#include <csignal>
#include <sys/prctl.h>
#endif

// The check itself: Tidy's parse of a page, its findings told in German, and the child process's
// work. Only the child and the tests link it.
namespace pagoro {

namespace {

// A small page of what the program's buttons write and of common faults: checked while the child
// waits, it brings in the parts of Tidy that a real page's check goes through.
constexpr std::string_view kWarmUpPage =
    "<html>\r\n<head><title>Verein</title></head>\r\n<body>\r\n"
    "<body background=\"bild.jpg\">\r\n<h1>Willkommen</h1>\r\n"
    "<tt>Training ist <b>heute</b> um <i>18 Uhr</i> <img src=\"ball.gif\"></tt>\r\n"
    "<marquee scrollamount=3 width=85%>Sommerfest &auml;&nbsp;&euro; &euor;</marquee>\r\n"
    "<h4>Termine</h4>\r\n<a href=\"heim.html\">Heim</a><br>\r\n"
    "<a href=\"https://example.org/\"><img src=\"logo.png\" border=0></a>\r\n<p>\r\n<hr>\r\n"
    "<table border=1 width= height=>\r\n<tr>\r\n<th border=0 width=50% height=>\r\n"
    "<tt>Tag</tt>\r\n</th>\r\n</tr>\r\n<tr>\r\n<td border=1 width= height=20>\r\nMontag</td>"
    "<img src=\"uhr.gif\"></tr>\r\n<p>Preis <b><i>5</b></i></span></p>\r\n<!-- offen\r\n"
    "</body>\r\n</html>";

// Names in the texts come from the page: kept short and on one line.
constexpr std::size_t kMaxNameBytes = 40;

// The length of the well-formed UTF-8 sequence at the start of text, or 0.
std::size_t utf8Length(std::string_view text)
{
    const auto lead = static_cast<unsigned char>(text[0]);
    const std::size_t length = lead < 0x80                   ? 1
                               : lead >= 0xC2 && lead < 0xE0 ? 2
                               : lead >= 0xE0 && lead < 0xF0 ? 3
                               : lead >= 0xF0 && lead < 0xF5 ? 4
                                                             : 0;
    if (length == 0 || length > text.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            return 0;
    return length;
}

// Tidy passes names as they stood in the page, not always as UTF-8.
std::string cleanName(std::string_view name)
{
    std::string clean;
    while (!name.empty()) {
        if (clean.size() >= kMaxNameBytes) {
            clean += "…";
            break;
        }
        const std::size_t length = utf8Length(name);
        const auto byte = static_cast<unsigned char>(name[0]);
        if (length == 0 || byte < 0x20 || byte == 0x7F)
            clean += '?';
        else
            clean.append(name.substr(0, length));
        name.remove_prefix(std::max<std::size_t>(length, 1));
    }
    return clean;
}

bool isBareName(std::string_view name)
{
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_' || c == ':' || c == '.';
    });
}

// Tidy names an element "table", "<img>", "</span>" or "plain text".
std::string element(std::string_view name)
{
    if (name == "plain text")
        return "Text";
    if (isBareName(name))
        return "<" + cleanName(name) + ">";
    return cleanName(name);
}

std::string endTag(std::string_view name)
{
    if (isBareName(name))
        return "</" + cleanName(name) + ">";
    return cleanName(name);
}

bool isTablePart(std::string_view name)
{
    return name == "table" || name == "tr" || name == "tbody" || name == "thead" ||
           name == "tfoot" || name == "colgroup";
}

std::string_view argument(const std::vector<std::string>& arguments, std::size_t index)
{
    return index < arguments.size() ? std::string_view(arguments[index]) : std::string_view();
}

struct Collected {
    unsigned code;
    int line;
    int column;
    std::size_t order;
    std::vector<std::string> arguments;

    auto place() const { return std::tie(line, column, order); }
};

// Keeps the earliest findings by place, however many Tidy reports: Tidy reports open elements
// only at their end, so the earliest are known only when it is done.
struct Collector {
    std::vector<Collected> kept;
    std::size_t total = 0;

    void add(Collected found)
    {
        ++total;
        kept.push_back(std::move(found));
        if (kept.size() >= 2 * kMaxShownFindings)
            trim();
    }

    void trim()
    {
        const auto byPlace = [](const Collected& a, const Collected& b) {
            return a.place() < b.place();
        };
        if (kept.size() > kMaxShownFindings) {
            std::nth_element(kept.begin(), kept.begin() + kMaxShownFindings, kept.end(), byPlace);
            kept.resize(kMaxShownFindings);
        }
        std::sort(kept.begin(), kept.end(), byPlace);
    }
};

std::vector<std::string> messageArguments(TidyMessage message)
{
    std::vector<std::string> arguments;
    TidyIterator at = tidyGetMessageArguments(message);
    while (at) {
        TidyMessageArgument argument = tidyGetNextMessageArgument(message, &at);
        const char* value = tidyGetArgType(message, &argument) == tidyFormatType_STRING
                                ? tidyGetArgValueString(message, &argument)
                                : nullptr;
        arguments.emplace_back(value ? value : "");
    }
    return arguments;
}

Bool TIDY_CALL onMessage(TidyMessage message)
{
    auto* collector = static_cast<Collector*>(tidyGetAppData(tidyGetMessageDoc(message)));
    const unsigned code = tidyGetMessageCode(message);
    const auto& shown = ShownCodes();
    if (std::find(shown.begin(), shown.end(), code) != shown.end()) {
        std::vector<std::string> arguments = messageArguments(message);
        // Tidy places an open comment after its "<!--".
        const int back = code == MALFORMED_COMMENT_EOS ? 4 : 0;
        if (FindingText(code, arguments))
            collector->add({code, std::max(1, tidyGetMessageLine(message)),
                            std::max(1, tidyGetMessageColumn(message) - back), collector->total,
                            std::move(arguments)});
    }
    return no; // nothing is written anywhere
}

std::vector<int> lineLengths(std::string_view page, Encoding encoding)
{
    std::vector<int> lengths(1, 0);
    for (std::size_t i = 0; i < page.size(); ++i) {
        const char c = page[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < page.size() && page[i + 1] == '\n')
                ++i;
            lengths.push_back(0);
        } else if (encoding != Encoding::Utf8 || (static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++lengths.back();
        }
    }
    return lengths;
}

// Tidy's places run past a line's end in a few cases (after a lone CR that follows a tag, after
// control characters, at the page's end): kept to the page, a place after the last character of
// a line at most.
void keepInsidePage(std::vector<Collected>& found, std::string_view page, Encoding encoding)
{
    const std::vector<int> lengths = lineLengths(page, encoding);
    for (Collected& one : found) {
        if (std::size_t(one.line) > lengths.size()) {
            one.line = int(lengths.size());
            one.column = lengths.back() + 1;
        }
        one.column = std::min(one.column, lengths[std::size_t(one.line) - 1] + 1);
    }
}

// Tidy's parse of the page, its findings in the collector. The document is the caller's to release.
TidyDoc parsePage(std::string_view page, Encoding encoding, Collector& collector)
{
    TidyDoc doc = tidyCreate();
    tidySetAppData(doc, &collector);
    tidySetMessageCallback(doc, onMessage);
    // A tab is one column, as it is one character.
    tidyOptSetInt(doc, TidyTabSize, 1);
    tidyOptSetInt(doc, TidyShowErrors, 1 << 30);
    tidyOptSetBool(doc, TidyShowWarnings, yes);
    tidySetInCharEncoding(doc, TidyEncodingName(encoding));
    TidyBuffer input;
    tidyBufInit(&input);
    // Tidy only reads the attached bytes.
    tidyBufAttach(&input, reinterpret_cast<byte*>(const_cast<char*>(page.data())),
                  static_cast<uint>(page.size()));
    tidyParseBuffer(doc, &input);
    tidyBufDetach(&input);
    return doc;
}

PageCheckResult resultOf(Collector& collector, std::string_view page, Encoding encoding)
{
    collector.trim();
    keepInsidePage(collector.kept, page, encoding);
    PageCheckResult result;
    result.total = collector.total;
    for (const Collected& found : collector.kept)
        result.findings.push_back(
            {found.code, found.line, found.column, *FindingText(found.code, found.arguments)});
    return result;
}

// A large page's check touches a few hundred megabytes, mostly Tidy's small blocks for each of
// hundreds of thousands of messages, and a page fault for each 4 KB of it cost a third of the
// check. The child lives for one check: it keeps what it got, takes the heap in large steps, which
// glibc backs with huge pages where the program asks for them (PageCheckRunner), and large buffers
// from that heap too.
void keepHeapMemory()
{
    ::mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    ::mallopt(M_TOP_PAD, 64 << 20);
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
}

// Faults in, while the child waits, the heap that the check of a page of up to about 200 KB uses:
// kept, it costs no fault during the check.
void touchHeap()
{
    constexpr std::size_t kSize = 4 << 20;
    auto* block = static_cast<volatile char*>(std::malloc(kSize));
    if (!block)
        return;
    for (std::size_t at = 0; at < kSize; at += 4096)
        block[at] = 0;
    std::free(const_cast<char*>(block));
}

} // namespace

const std::vector<unsigned>& ShownCodes()
{
    static const std::vector<unsigned> codes = {
        MISSING_ENDTAG_FOR,     MISSING_ENDTAG_BEFORE, DISCARDING_UNEXPECTED,
        UNEXPECTED_ENDTAG,      UNEXPECTED_ENDTAG_IN,  UNEXPECTED_ENDTAG_ERR,
        NON_MATCHING_ENDTAG,    TAG_NOT_ALLOWED_IN,    COERCE_TO_ENDTAG,
        CANT_BE_NESTED,         ILLEGAL_NESTING,       UNKNOWN_ENTITY,
        REPEATED_ATTRIBUTE,     MALFORMED_COMMENT_EOS, UNEXPECTED_END_OF_FILE_ATTR,
        UNEXPECTED_END_OF_FILE,
    };
    return codes;
}

std::optional<std::string> FindingText(unsigned code, const std::vector<std::string>& arguments)
{
    const std::string_view first = argument(arguments, 0);
    const std::string_view second = argument(arguments, 1);
    switch (code) {
    case MISSING_ENDTAG_FOR:
    case MISSING_ENDTAG_BEFORE: return element(first) + " wird nicht geschlossen.";
    case DISCARDING_UNEXPECTED:
        // A second <body>, as "Hintergrund" writes it: browsers add its attributes to the first.
        if (first == "<body>")
            return std::nullopt;
        if (first.starts_with("</"))
            return cleanName(first) + " hat kein offenes Gegenstück und wird verworfen.";
        return cleanName(first) + " steht hier unerwartet und wird verworfen.";
    case UNEXPECTED_ENDTAG:
    case UNEXPECTED_ENDTAG_ERR: return endTag(first) + " steht hier unerwartet.";
    case UNEXPECTED_ENDTAG_IN:
        return endTag(first) + " steht unerwartet in " + element(second) + ".";
    case NON_MATCHING_ENDTAG:
        return "Falsch verschachtelt: dieses Tag ist noch offen, wenn " + endTag(second) +
               " kommt.";
    case TAG_NOT_ALLOWED_IN:
        if (isTablePart(second))
            return element(first) + " steht in " + element(second) + " außerhalb einer Zelle.";
        return element(first) + " darf nicht in " + element(second) +
               " stehen und wird verschoben.";
    case COERCE_TO_ENDTAG: return element(first) + " ist wohl als " + endTag(second) + " gemeint.";
    case CANT_BE_NESTED:
    case ILLEGAL_NESTING: return element(first) + " darf nicht in sich selbst stehen.";
    case UNKNOWN_ENTITY:
        return cleanName(first) +
               " ist kein bekanntes Zeichen; ein einzelnes & schreibt man &amp;.";
    case REPEATED_ATTRIBUTE:
        return element(first) + " hat das Attribut " + cleanName(argument(arguments, 2)) +
               " doppelt; Browser nehmen das erste.";
    case MALFORMED_COMMENT_EOS: return "Der Kommentar wird nicht mit --> geschlossen.";
    case UNEXPECTED_END_OF_FILE_ATTR:
    case UNEXPECTED_END_OF_FILE: return "Die Seite endet mitten im Tag " + element(first) + ".";
    default: return std::nullopt;
    }
}

PageCheckResult CheckPage(std::string_view page, Encoding encoding)
{
    Collector collector;
    tidyRelease(parsePage(page, encoding, collector));
    return resultOf(collector, page, encoding);
}

int ServePageCheck(int in, int out, AfterResult after)
{
#ifdef __linux__
    // Nobody is left to read the result when the program is gone.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A large page then crosses in a few pieces, each of them a wake-up of both processes. Not
    // on a pipe, or beyond the user's limit, the size stays as it is.
    ::fcntl(in, F_SETPIPE_SZ, 1 << 20);
    ::fcntl(out, F_SETPIPE_SZ, 1 << 20);
#endif
    if (after == AfterResult::EndProcess)
        keepHeapMemory();
    // While it waits, the child runs a small check in each encoding: Tidy's code and tables are
    // then in memory and the page's check starts warm.
    for (const Encoding encoding : {Encoding::Windows1252, Encoding::Utf8})
        CheckPage(kWarmUpPage, encoding);
    if (after == AfterResult::EndProcess)
        touchHeap();
    std::string input;
    if (ReadToEnd(in, input) != 0)
        return 1;
    const std::string_view text = input;
    for (const Encoding encoding : {Encoding::Windows1252, Encoding::Utf8}) {
        const std::string request = PageCheckRequest(encoding);
        if (!text.starts_with(request))
            continue;
        const std::string_view page = text.substr(request.size());
        Collector collector;
        const TidyDoc doc = parsePage(page, encoding, collector);
        const int status =
            WriteAll(out, EncodeCheckResult(resultOf(collector, page, encoding))) == 0 ? 0 : 1;
        if (after == AfterResult::EndProcess) {
            // The program sees the end of the output before the memory is given back.
            ::close(out);
            ::_exit(status);
        }
        tidyRelease(doc);
        return status;
    }
    return 2;
}

} // namespace pagoro
