// SPDX-License-Identifier: GPL-3.0-or-later
#include "Preview.h"

#include "Encoding.h"

#include <algorithm>
#include <array>

namespace pagoro {

namespace {

constexpr auto npos = std::string_view::npos;

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool startsWithNoCase(std::string_view text, std::string_view lowerPrefix)
{
    return text.size() >= lowerPrefix.size() &&
           std::equal(lowerPrefix.begin(), lowerPrefix.end(), text.begin(),
                      [](char wanted, char c) { return lower(c) == wanted; });
}

bool equalsNoCase(std::string_view one, std::string_view other)
{
    return one.size() == other.size() &&
           std::equal(one.begin(), one.end(), other.begin(),
                      [](char a, char b) { return lower(a) == lower(b); });
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// One piece of the page as a browser's tokenizer splits it: a start or end tag, a comment, a
// DOCTYPE or other declaration, or text. Tags hold their name and attributes.
struct Token {
    enum Kind { Text, StartTag, EndTag, Comment, Declaration };
    Kind kind = Text;
    std::size_t end = npos; // npos: unfinished at the end of the page
    std::string_view name;
    std::string_view attributes;
};

// Past the ">" that ends the tag whose attributes start at "from"; a ">" inside a quoted
// attribute value does not end it.
std::size_t tagEnd(std::string_view page, std::size_t from)
{
    bool valueNext = false;
    for (std::size_t at = from; at < page.size(); ++at) {
        const char c = page[at];
        if (c == '>')
            return at + 1;
        if (valueNext && (c == '"' || c == '\'')) {
            at = page.find(c, at + 1);
            if (at == npos)
                return npos;
            valueNext = false;
        } else if (c == '=') {
            valueNext = true;
        } else if (!isBlank(c)) {
            valueNext = false;
        }
    }
    return npos;
}

// A comment ends at "-->" or "--!>"; "<!-->" and "<!--->" are whole empty comments.
std::size_t commentEnd(std::string_view page, std::size_t begin)
{
    const std::size_t body = begin + 4;
    if (page.substr(body).starts_with(">"))
        return body + 1;
    if (page.substr(body).starts_with("->"))
        return body + 2;
    for (std::size_t at = page.find("--", body); at != npos; at = page.find("--", at + 1)) {
        if (page.substr(at + 2).starts_with(">"))
            return at + 3;
        if (page.substr(at + 2).starts_with("!>"))
            return at + 4;
    }
    return npos;
}

Token tokenAt(std::string_view page, std::size_t at)
{
    Token token;
    if (page[at] != '<') {
        token.end = std::min(page.find('<', at), page.size());
        return token;
    }
    const std::string_view rest = page.substr(at + 1);
    if (rest.starts_with("!--")) {
        token.kind = Token::Comment;
        token.end = commentEnd(page, at);
    } else if (rest.starts_with("!") || rest.starts_with("?") ||
               (rest.starts_with("/") && rest.size() > 1 && !isLetter(rest[1]) && rest[1] != '>')) {
        token.kind = Token::Declaration;
        const std::size_t close = page.find('>', at);
        token.end = close == npos ? npos : close + 1;
    } else if (rest.starts_with("/>")) {
        token.kind = Token::Comment; // "</>" is dropped
        token.end = at + 3;
    } else if (!rest.empty() && (isLetter(rest[0]) || (rest[0] == '/' && rest.size() > 1))) {
        const bool isEnd = rest[0] == '/';
        token.kind = isEnd ? Token::EndTag : Token::StartTag;
        const std::size_t nameBegin = at + (isEnd ? 2 : 1);
        std::size_t nameEnd = nameBegin;
        while (nameEnd < page.size() && !isBlank(page[nameEnd]) && page[nameEnd] != '/' &&
               page[nameEnd] != '>')
            ++nameEnd;
        token.name = page.substr(nameBegin, nameEnd - nameBegin);
        token.end = tagEnd(page, nameEnd);
        if (token.end != npos)
            token.attributes = page.substr(nameEnd, token.end - 1 - nameEnd);
    } else {
        token.end = std::min(page.find('<', at + 1), page.size());
    }
    return token;
}

// Elements whose content is text up to their end tag: what looks like markup in a script, a
// style sheet or a title is none.
bool holdsRawText(std::string_view name)
{
    static constexpr std::array<std::string_view, 9> names{
        "script", "style", "title", "textarea", "xmp", "iframe", "noembed", "noframes", "noscript"};
    return std::any_of(names.begin(), names.end(),
                       [name](std::string_view raw) { return equalsNoCase(name, raw); });
}

// Past the end tag of the raw-text element whose content starts at "from".
std::size_t rawTextEnd(std::string_view page, std::size_t from, std::string_view name)
{
    for (std::size_t at = page.find("</", from); at != npos; at = page.find("</", at + 2)) {
        const std::string_view rest = page.substr(at + 2);
        if (rest.size() <= name.size() || !equalsNoCase(rest.substr(0, name.size()), name))
            continue;
        const char next = rest[name.size()];
        if (isBlank(next) || next == '/' || next == '>') {
            const std::size_t end = tagEnd(page, at + 2 + name.size());
            return end == npos ? page.size() : end;
        }
    }
    return page.size();
}

// Calls visit with every token of the page, in order, until it returns false. The content of
// raw-text elements is skipped.
template <typename Visit> void forEachToken(std::string_view page, Visit visit)
{
    std::size_t at = 0;
    while (at < page.size()) {
        const Token token = tokenAt(page, at);
        if (!visit(token) || token.end == npos)
            return;
        at = token.end;
        if (token.kind == Token::StartTag && holdsRawText(token.name))
            at = rawTextEnd(page, at, token.name);
        if (token.kind == Token::StartTag && equalsNoCase(token.name, "plaintext"))
            return;
    }
}

// Whether a tag's attributes hold one of that name.
bool hasAttribute(std::string_view attributes, std::string_view lowerName)
{
    for (std::size_t at = 0; at < attributes.size(); ++at) {
        if ((at == 0 || isBlank(attributes[at - 1]) || attributes[at - 1] == '/') &&
            startsWithNoCase(attributes.substr(at), lowerName)) {
            const std::size_t next = at + lowerName.size();
            if (next == attributes.size() || isBlank(attributes[next]) || attributes[next] == '=' ||
                attributes[next] == '/')
                return true;
        }
    }
    return false;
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

struct OwnTags {
    bool base = false;
    bool charset = false;
};

// The browser takes its base address from the first base element with an href, and the
// charset from a meta element; in comments, scripts and the like there are none.
OwnTags ownTags(std::string_view page)
{
    OwnTags own;
    forEachToken(page, [&own](const Token& token) {
        if (token.kind == Token::StartTag && token.end != npos) {
            if (equalsNoCase(token.name, "base") && hasAttribute(token.attributes, "href"))
                own.base = true;
            if (equalsNoCase(token.name, "meta") && namesCharset(token.attributes))
                own.charset = true;
        }
        return !(own.base && own.charset);
    });
    return own;
}

// Where the browser's parser would put the first element of the head: after a byte order mark,
// the DOCTYPE, comments, blanks and the html start tag, and just after the head start tag if one
// follows them. Anything else starts the head (or the body) itself, so the tags go before it.
std::size_t headStart(std::string_view page)
{
    const std::size_t insertAt = page.starts_with("\xef\xbb\xbf") ? 3 : 0;
    const std::string_view rest = page.substr(insertAt);
    std::size_t at = 0;
    while (at < rest.size()) {
        if (isBlank(rest[at])) {
            ++at;
            continue;
        }
        const Token token = tokenAt(rest, at);
        if (token.end == npos)
            break;
        const bool isStart = token.kind == Token::StartTag;
        if (isStart && equalsNoCase(token.name, "head"))
            return insertAt + token.end;
        const bool prolog = token.kind == Token::Comment || token.kind == Token::Declaration ||
                            (isStart && equalsNoCase(token.name, "html"));
        if (!prolog)
            break;
        at = token.end;
    }
    return insertAt + at;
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
    // The tags go into a UTF-16 page as its own characters.
    if (const FileForm form = FileFormOf(page); form != FileForm::AsHeld) {
        const std::string utf8 = PreviewPage(Utf16AsUtf8(page, form), folder, charset);
        std::string_view rest = utf8;
        std::string preview;
        AppendUtf8AsUtf16(preview, rest, form);
        return preview;
    }
    const OwnTags own = ownTags(page);
    std::string added;
    if (!own.charset)
        added += "<meta charset=" + std::string(charset) + ">";
    if (!own.base)
        added += "<base href=\"" + FolderUrl(folder) + "\">";
    std::string preview(page);
    preview.insert(headStart(page), added);
    return preview;
}

} // namespace pagoro
