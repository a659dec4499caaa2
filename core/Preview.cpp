// SPDX-License-Identifier: GPL-3.0-or-later
#include "Preview.h"

#include "Ascii.h"
#include "Encoding.h"
#include "HtmlScanner.h"

#include <algorithm>

namespace pagoro {

namespace {

// "charset" followed by "=", as in <meta http-equiv=Content-Type content="text/html; charset=...">.
bool namesCharset(std::string_view value)
{
    for (std::size_t at = 0; at < value.size(); ++at) {
        if (!StartsWithNoCase(value.substr(at), "charset"))
            continue;
        std::size_t next = at + 7;
        while (next < value.size() && IsHtmlSpace(value[next]))
            ++next;
        if (next < value.size() && value[next] == '=')
            return true;
    }
    return false;
}

// The browser takes its base address from the first base element with an href, and the
// charset from a meta element; in comments, scripts, titles and the like there are none. A tag
// counts once its ">" has come.
class OwnTags : public HtmlVisitor {
public:
    explicit OwnTags(std::string_view page) : page_(page) {}
    bool base = false;
    bool charset = false;

    void TagName(Span name, bool endTag) override
    {
        const std::string_view tag = bytes(name);
        tag_ = endTag                      ? Tag::Other
               : EqualsNoCase(tag, "base") ? Tag::Base
               : EqualsNoCase(tag, "meta") ? Tag::Meta
                                           : Tag::Other;
        href_ = declares_ = false;
    }
    void AttributeName(Span name) override
    {
        attribute_ = bytes(name);
        href_ = href_ || (tag_ == Tag::Base && EqualsNoCase(attribute_, "href"));
    }
    void AttributeValue(Span value, char, bool) override
    {
        declares_ = declares_ || (tag_ == Tag::Meta && (EqualsNoCase(attribute_, "charset") ||
                                                        namesCharset(bytes(value))));
    }
    void TagEnd(Span, bool) override
    {
        base = base || href_;
        charset = charset || declares_;
        stop = base && charset;
    }

private:
    enum class Tag { Base, Meta, Other };
    std::string_view bytes(Span span) const { return page_.substr(span.begin, span.size()); }

    std::string_view page_;
    Tag tag_ = Tag::Other;
    std::string_view attribute_;
    bool href_ = false;
    bool declares_ = false;
};

// Where the browser's parser would put the first element of the head: after a byte order mark,
// the DOCTYPE, comments, blanks and the html start tag, and just after the head start tag if one
// follows them. Anything else starts the head (or the body) itself, so the tags go before it, as
// they do before anything not finished at the page's end.
class HeadStart : public HtmlVisitor {
public:
    HeadStart(std::string_view page, std::size_t from) : at(from), page_(page) {}
    std::size_t at;

    void Text(Span span, TextKind) override
    {
        const std::string_view text = page_.substr(span.begin, span.size());
        const auto blank = std::find_if_not(text.begin(), text.end(), IsHtmlSpace);
        at = span.begin + std::size_t(blank - text.begin());
        stop = blank != text.end();
    }
    void Reference(Span span, char32_t) override { stopAt(span.begin); }
    void TagName(Span name, bool endTag) override
    {
        tagStart_ = name.begin - (endTag ? 2 : 1);
        const std::string_view tag = page_.substr(name.begin, name.size());
        head_ = !endTag && EqualsNoCase(tag, "head");
        html_ = !endTag && EqualsNoCase(tag, "html");
    }
    void TagEnd(Span span, bool) override
    {
        if (head_ || html_)
            at = span.end;
        stop = !html_;
        if (!head_ && !html_)
            at = tagStart_;
    }
    void Comment(Span span, bool closed) override { prolog(span, closed); }
    void Doctype(Span span, bool closed) override { prolog(span, closed); }

private:
    void stopAt(std::size_t where)
    {
        at = where;
        stop = true;
    }
    void prolog(Span span, bool closed)
    {
        if (closed)
            at = span.end;
        stop = !closed;
    }

    std::string_view page_;
    std::size_t tagStart_ = 0;
    bool head_ = false;
    bool html_ = false;
};

std::size_t headStart(std::string_view page)
{
    HeadStart start(page, page.starts_with("\xef\xbb\xbf") ? 3 : 0);
    ScanHtml(page, start, start.at);
    return start.at;
}

} // namespace

std::string FolderUrl(std::string_view folder)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (const char c : folder) {
        const auto byte = static_cast<unsigned char>(c);
        if (IsAsciiAlphanumeric(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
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
    OwnTags own(page);
    ScanHtml(page, own);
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
