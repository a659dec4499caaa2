// SPDX-License-Identifier: GPL-3.0-or-later
#include "Preview.h"

#include <algorithm>

namespace pagoro {

namespace {

constexpr auto npos = std::string_view::npos;

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool startsWithNoCase(std::string_view text, std::string_view lowerPrefix)
{
    return text.size() >= lowerPrefix.size() &&
           std::equal(lowerPrefix.begin(), lowerPrefix.end(), text.begin(),
                      [](char wanted, char c) { return lower(c) == wanted; });
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// Where the first start tag of that name begins, in any case. The name must be followed by a
// blank, "/" or ">", so that "<head" does not find "<header>" nor "<base" "<basefont>".
std::size_t findTag(std::string_view page, std::string_view name, std::size_t from = 0)
{
    for (std::size_t at = page.find('<', from); at != npos; at = page.find('<', at + 1)) {
        const std::string_view rest = page.substr(at + 1);
        if (startsWithNoCase(rest, name) && rest.size() > name.size()) {
            const char next = rest[name.size()];
            if (isBlank(next) || next == '/' || next == '>')
                return at;
        }
    }
    return npos;
}

// "charset" followed by "=", as in both <meta charset=...> and <meta http-equiv=Content-Type
// content="text/html; charset=...">.
bool namesCharset(std::string_view tag)
{
    for (std::size_t at = 0; at < tag.size(); ++at) {
        if (!startsWithNoCase(tag.substr(at), "charset"))
            continue;
        std::size_t next = at + 7;
        while (next < tag.size() && isBlank(tag[next]))
            ++next;
        if (next < tag.size() && tag[next] == '=')
            return true;
    }
    return false;
}

bool declaresCharset(std::string_view page)
{
    for (std::size_t at = findTag(page, "meta"); at != npos; at = findTag(page, "meta", at + 1))
        if (namesCharset(page.substr(at, page.find('>', at) - at)))
            return true;
    return false;
}

// Just after the opening head tag, or the start of a page without one.
std::size_t headStart(std::string_view page)
{
    const std::size_t head = findTag(page, "head");
    const std::size_t end = head == npos ? npos : page.find('>', head);
    return end == npos ? 0 : end + 1;
}

} // namespace

std::string FolderUrl(std::string_view folder)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (const char c : folder) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
            (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' || c == '~' ||
            c == '/') {
            url += c;
        } else {
            url += '%';
            url += hex[byte >> 4];
            url += hex[byte & 15];
        }
    }
    if (!folder.ends_with('/'))
        url += '/';
    return url;
}

std::string PreviewPage(std::string_view page, std::string_view folder, std::string_view charset)
{
    std::string added;
    if (findTag(page, "base") == npos)
        added += "<base href=\"" + FolderUrl(folder) + "\">";
    if (!declaresCharset(page))
        added.append("<meta charset=").append(charset).append(">");
    std::string preview(page);
    preview.insert(headStart(page), added);
    return preview;
}

} // namespace pagoro
