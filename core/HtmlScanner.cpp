// SPDX-License-Identifier: GPL-3.0-or-later
#include "HtmlScanner.h"

#include "Ascii.h"
#include "Encoding.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace pagoro {

namespace {

// Splits HTML into spans of text, character references, tags, attributes, comments and DOCTYPEs,
// and hands them to a visitor in the order they stand. A loop picks a handler by the current
// state; the handler moves the position on and sets the state that follows. That state packs into
// one integer, so a scan can stop anywhere and a later one go on from the returned position. Where
// the text is cut and the missing bytes would decide how a piece is read, the piece is reported as
// undecided and left for the next scan. The reference tables also serve single lookups, and the
// scanner itself measures the markup at the start of a text.
struct NamedReference {
    std::string_view name;
    char32_t character;
};

// Taken by browsers without ";" as well.
constexpr NamedReference kLegacyReferences[] = {
    {"AElig", 0xC6},  {"AMP", 0x26},    {"Aacute", 0xC1}, {"Acirc", 0xC2},  {"Agrave", 0xC0},
    {"Aring", 0xC5},  {"Atilde", 0xC3}, {"Auml", 0xC4},   {"COPY", 0xA9},   {"Ccedil", 0xC7},
    {"ETH", 0xD0},    {"Eacute", 0xC9}, {"Ecirc", 0xCA},  {"Egrave", 0xC8}, {"Euml", 0xCB},
    {"GT", 0x3E},     {"Iacute", 0xCD}, {"Icirc", 0xCE},  {"Igrave", 0xCC}, {"Iuml", 0xCF},
    {"LT", 0x3C},     {"Ntilde", 0xD1}, {"Oacute", 0xD3}, {"Ocirc", 0xD4},  {"Ograve", 0xD2},
    {"Oslash", 0xD8}, {"Otilde", 0xD5}, {"Ouml", 0xD6},   {"QUOT", 0x22},   {"REG", 0xAE},
    {"THORN", 0xDE},  {"Uacute", 0xDA}, {"Ucirc", 0xDB},  {"Ugrave", 0xD9}, {"Uuml", 0xDC},
    {"Yacute", 0xDD}, {"aacute", 0xE1}, {"acirc", 0xE2},  {"acute", 0xB4},  {"aelig", 0xE6},
    {"agrave", 0xE0}, {"amp", 0x26},    {"aring", 0xE5},  {"atilde", 0xE3}, {"auml", 0xE4},
    {"brvbar", 0xA6}, {"ccedil", 0xE7}, {"cedil", 0xB8},  {"cent", 0xA2},   {"copy", 0xA9},
    {"curren", 0xA4}, {"deg", 0xB0},    {"divide", 0xF7}, {"eacute", 0xE9}, {"ecirc", 0xEA},
    {"egrave", 0xE8}, {"eth", 0xF0},    {"euml", 0xEB},   {"frac12", 0xBD}, {"frac14", 0xBC},
    {"frac34", 0xBE}, {"gt", 0x3E},     {"iacute", 0xED}, {"icirc", 0xEE},  {"iexcl", 0xA1},
    {"igrave", 0xEC}, {"iquest", 0xBF}, {"iuml", 0xEF},   {"laquo", 0xAB},  {"lt", 0x3C},
    {"macr", 0xAF},   {"micro", 0xB5},  {"middot", 0xB7}, {"nbsp", 0xA0},   {"not", 0xAC},
    {"ntilde", 0xF1}, {"oacute", 0xF3}, {"ocirc", 0xF4},  {"ograve", 0xF2}, {"ordf", 0xAA},
    {"ordm", 0xBA},   {"oslash", 0xF8}, {"otilde", 0xF5}, {"ouml", 0xF6},   {"para", 0xB6},
    {"plusmn", 0xB1}, {"pound", 0xA3},  {"quot", 0x22},   {"raquo", 0xBB},  {"reg", 0xAE},
    {"sect", 0xA7},   {"shy", 0xAD},    {"sup1", 0xB9},   {"sup2", 0xB2},   {"sup3", 0xB3},
    {"szlig", 0xDF},  {"thorn", 0xFE},  {"times", 0xD7},  {"uacute", 0xFA}, {"ucirc", 0xFB},
    {"ugrave", 0xF9}, {"uml", 0xA8},    {"uuml", 0xFC},   {"yacute", 0xFD}, {"yen", 0xA5},
    {"yuml", 0xFF}};

// The rest of HTML 4's names, with ";" only.
constexpr NamedReference kOtherReferences[] = {
    {"Alpha", 0x391},    {"Beta", 0x392},     {"Chi", 0x3A7},     {"Dagger", 0x2021},
    {"Delta", 0x394},    {"Epsilon", 0x395},  {"Eta", 0x397},     {"Gamma", 0x393},
    {"Iota", 0x399},     {"Kappa", 0x39A},    {"Lambda", 0x39B},  {"Mu", 0x39C},
    {"Nu", 0x39D},       {"OElig", 0x152},    {"Omega", 0x3A9},   {"Omicron", 0x39F},
    {"Phi", 0x3A6},      {"Pi", 0x3A0},       {"Prime", 0x2033},  {"Psi", 0x3A8},
    {"Rho", 0x3A1},      {"Scaron", 0x160},   {"Sigma", 0x3A3},   {"Tau", 0x3A4},
    {"Theta", 0x398},    {"Upsilon", 0x3A5},  {"Xi", 0x39E},      {"Yuml", 0x178},
    {"Zeta", 0x396},     {"alefsym", 0x2135}, {"alpha", 0x3B1},   {"and", 0x2227},
    {"ang", 0x2220},     {"apos", 0x27},      {"asymp", 0x2248},  {"bdquo", 0x201E},
    {"beta", 0x3B2},     {"bull", 0x2022},    {"cap", 0x2229},    {"chi", 0x3C7},
    {"circ", 0x2C6},     {"clubs", 0x2663},   {"cong", 0x2245},   {"crarr", 0x21B5},
    {"cup", 0x222A},     {"dArr", 0x21D3},    {"dagger", 0x2020}, {"darr", 0x2193},
    {"delta", 0x3B4},    {"diams", 0x2666},   {"empty", 0x2205},  {"emsp", 0x2003},
    {"ensp", 0x2002},    {"epsilon", 0x3B5},  {"equiv", 0x2261},  {"eta", 0x3B7},
    {"euro", 0x20AC},    {"exist", 0x2203},   {"fnof", 0x192},    {"forall", 0x2200},
    {"frasl", 0x2044},   {"gamma", 0x3B3},    {"ge", 0x2265},     {"hArr", 0x21D4},
    {"harr", 0x2194},    {"hearts", 0x2665},  {"hellip", 0x2026}, {"image", 0x2111},
    {"infin", 0x221E},   {"int", 0x222B},     {"iota", 0x3B9},    {"isin", 0x2208},
    {"kappa", 0x3BA},    {"lArr", 0x21D0},    {"lambda", 0x3BB},  {"lang", 0x27E8},
    {"larr", 0x2190},    {"lceil", 0x2308},   {"ldquo", 0x201C},  {"le", 0x2264},
    {"lfloor", 0x230A},  {"lowast", 0x2217},  {"loz", 0x25CA},    {"lrm", 0x200E},
    {"lsaquo", 0x2039},  {"lsquo", 0x2018},   {"mdash", 0x2014},  {"minus", 0x2212},
    {"mu", 0x3BC},       {"nabla", 0x2207},   {"ndash", 0x2013},  {"ne", 0x2260},
    {"ni", 0x220B},      {"notin", 0x2209},   {"nsub", 0x2284},   {"nu", 0x3BD},
    {"oelig", 0x153},    {"oline", 0x203E},   {"omega", 0x3C9},   {"omicron", 0x3BF},
    {"oplus", 0x2295},   {"or", 0x2228},      {"otimes", 0x2297}, {"part", 0x2202},
    {"permil", 0x2030},  {"perp", 0x22A5},    {"phi", 0x3C6},     {"pi", 0x3C0},
    {"piv", 0x3D6},      {"prime", 0x2032},   {"prod", 0x220F},   {"prop", 0x221D},
    {"psi", 0x3C8},      {"rArr", 0x21D2},    {"radic", 0x221A},  {"rang", 0x27E9},
    {"rarr", 0x2192},    {"rceil", 0x2309},   {"rdquo", 0x201D},  {"real", 0x211C},
    {"rfloor", 0x230B},  {"rho", 0x3C1},      {"rlm", 0x200F},    {"rsaquo", 0x203A},
    {"rsquo", 0x2019},   {"sbquo", 0x201A},   {"scaron", 0x161},  {"sdot", 0x22C5},
    {"sigma", 0x3C3},    {"sigmaf", 0x3C2},   {"sim", 0x223C},    {"spades", 0x2660},
    {"sub", 0x2282},     {"sube", 0x2286},    {"sum", 0x2211},    {"sup", 0x2283},
    {"supe", 0x2287},    {"tau", 0x3C4},      {"there4", 0x2234}, {"theta", 0x3B8},
    {"thetasym", 0x3D1}, {"thinsp", 0x2009},  {"tilde", 0x2DC},   {"trade", 0x2122},
    {"uArr", 0x21D1},    {"uarr", 0x2191},    {"upsih", 0x3D2},   {"upsilon", 0x3C5},
    {"weierp", 0x2118},  {"xi", 0x3BE},       {"zeta", 0x3B6},    {"zwj", 0x200D},
    {"zwnj", 0x200C}};

// The length of names such as "Aacute" and "frac12". It bounds the search for a name without ";",
// so a longer name added to the legacy table would be found only with its ";" unless this grows
// too.
constexpr std::size_t kLongestLegacyName = 6;

// Compares bytes, so capitals come before small letters: "AMP" stands before "Aacute". The tables'
// order and the binary search both rest on this one comparison.
constexpr bool byName(const NamedReference& one, const NamedReference& other)
{
    return one.name < other.name;
}

// The binary search would miss names in a table out of order; a misplaced entry stops the build
// instead.
static_assert(std::is_sorted(std::begin(kLegacyReferences), std::end(kLegacyReferences), byName));
static_assert(std::is_sorted(std::begin(kOtherReferences), std::end(kOtherReferences), byName));

// Letter case counts, as "Eacute" and "eacute" are different characters. Gives nullptr for a name
// the table lacks.
template <std::size_t N>
const NamedReference* find(const NamedReference (&table)[N], std::string_view name)
{
    const auto* found =
        std::lower_bound(std::begin(table), std::end(table), NamedReference{name, 0}, byName);
    return found != std::end(table) && found->name == name ? found : nullptr;
}

// The character a numeric reference stands for, as browsers replace the forbidden ones.
char32_t numericCharacter(char32_t value)
{
    // Zero, surrogates and values past the end of Unicode are no characters a page can hold; they
    // become the replacement character.
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0xFFFD;
    // Numbers in this range are read as Windows-1252 bytes: "&#128;" gives the euro sign, U+20AC,
    // not a control character.
    if (value >= 0x80 && value <= 0x9F)
        return Windows1252Character(static_cast<unsigned char>(value));
    return value;
}

// A reference of length 0 means the "&" is plain text, but only when `undecided` is false; callers
// look at that flag first.
struct Match {
    ReferenceMatch reference;
    bool undecided = false;
};

// The reference at text[at] ("&"), reading no further than `end`; undecided where the bytes up
// to a cut end leave it open.
Match matchReference(std::string_view text, std::size_t at, std::size_t end, bool inAttribute,
                     bool pageEnds)
{
    // When the page really ends, `undecided` is the same as `none`: nothing more can come, so a
    // last "&" is text.
    const Match none, undecided{{}, !pageEnds};
    std::size_t i = at + 1;
    if (i >= end)
        return undecided;
    if (text[i] == '#') {
        ++i;
        const bool hex = i < end && (text[i] == 'x' || text[i] == 'X');
        if (hex)
            ++i;
        // Marks where digits must begin. Without a single one, as in "&#;" or "&#x", there is no
        // reference.
        const std::size_t digits = i;
        char32_t value = 0;
        for (; i < end; ++i) {
            const char c = text[i];
            const char lower = AsciiLower(c);
            unsigned digit = 0;
            if (IsAsciiDigit(c))
                digit = unsigned(c - '0');
            else if (hex && lower >= 'a' && lower <= 'f')
                digit = unsigned(lower - 'a' + 10);
            else
                break;
            // Held at one past the highest code point, so that a long run of digits can't
            // overflow: "&#9999999;" stays at 0x110000, which then becomes U+FFFD. Even the capped
            // value times 16 fits in 32 bits.
            value = std::min<char32_t>(value * (hex ? 16 : 10) + digit, 0x110000);
        }
        // More digits or the ";" may follow the cut: "&#12" could still become "&#128;".
        if (i == end && !pageEnds)
            return undecided;
        if (i == digits)
            return none;
        // The ";" is optional but belongs to the reference when it is there: "&#65;" has length 5,
        // "&#65 " has length 4.
        if (i < end && text[i] == ';')
            ++i;
        return {{i - at, numericCharacter(value)}};
    }
    std::size_t nameEnd = i;
    while (nameEnd < end && IsAsciiAlphanumeric(text[nameEnd]))
        ++nameEnd;
    // A name that touches the cut may go on: "&not" could still become "&notin;".
    if (nameEnd == end && !pageEnds)
        return undecided;
    const std::string_view name = text.substr(i, nameEnd - i);
    // With its ";" the whole name is tried in both tables before any shorter prefix, so "&notin;"
    // is U+2209 and not "&not" followed by text.
    if (nameEnd < end && text[nameEnd] == ';') {
        if (const auto* found = find(kLegacyReferences, name))
            return {{nameEnd + 1 - at, found->character}};
        if (const auto* found = find(kOtherReferences, name))
            return {{nameEnd + 1 - at, found->character}};
    }
    // Takes the longest legacy name that begins this one. For "&notit;" the lengths 5 and 4 fail
    // and 3 finds "not", so the match has length 4 and "it;" stays text. No name is shorter than
    // two letters.
    for (std::size_t length = std::min(name.size(), kLongestLegacyName); length >= 2; --length) {
        const auto* found = find(kLegacyReferences, name.substr(0, length));
        if (!found)
            continue;
        const std::size_t next = i + length;
        // Keeps the query strings of addresses whole: in "?a=1&copy=2" the "=" after "copy" makes
        // the "&" plain text. A name closed by ";" has already returned above.
        if (inAttribute && next < end && (IsAsciiAlphanumeric(text[next]) || text[next] == '='))
            return none;
        return {{1 + length, found->character}};
    }
    return none;
}

// The elements whose content is text up to their end tag, by the index kept in the state.
constexpr std::array<std::string_view, 10> kTextElements{
    "script",   "style",    "xmp",       "iframe", "noembed",
    "noframes", "noscript", "plaintext", "title",  "textarea"};
// Positions in the list counted from 1, as textElement returns them; 0 is left for every other
// element. Reordering the list means changing these too, and the packed state has four bits for
// the number.
constexpr int kScript = 1, kPlaintext = 8, kTitle = 9, kTextarea = 10;

// Gives 0 for an element whose content is ordinary markup.
int textElement(std::string_view name)
{
    for (std::size_t i = 0; i < kTextElements.size(); ++i)
        if (EqualsNoCase(name, kTextElements[i]))
            return int(i) + 1;
    return 0;
}

// The packed state has five bits for these values, enough for 32.
enum Kind : int {
    Data,
    Escapable, // title, textarea
    Raw,       // style, xmp, iframe, noembed, noframes, noscript
    Script,
    ScriptEscaped,
    ScriptDoubleEscaped,
    Plaintext,
    BeforeAttributeName,
    AfterAttributeName,
    BeforeAttributeValue,
    QuotedValue,
    AfterQuotedValue,
    SelfClosing,
    CommentStart,
    CommentStartDash,
    CommentBody,
    CommentEndDash,
    CommentEnd,
    CommentEndBang,
    BogusComment,
    InDoctype
};

// How a "<" followed by what comes after it is read.
enum class Opening { Text, Undecided, StartTag, EndTag, Nothing, Comment, Bogus, Doctype };

// Whether `rest` could still become `wanted` and what follows it (letter case ignored) as more
// bytes come.
bool couldBecome(std::string_view rest, std::string_view wanted)
{
    // A whole match counts as well, because the byte after it is still unknown. "do" could become
    // "doctype" and so could nothing at all, but "dog" could not.
    return rest.size() <= wanted.size() && EqualsNoCase(rest, wanted.substr(0, rest.size()));
}

} // namespace

// One object makes one scan. `at_` is where the next handler goes on, while `textStart_` trails
// behind it at the first text byte not yet reported, so text is handed over in one piece when
// something else interrupts it.
class HtmlScanner {
public:
    // The three start positions begin at `from`, so a text, comment or value that an earlier scan
    // left open is reported from there on, never from before this scan.
    HtmlScanner(std::string_view text, HtmlVisitor& visitor, std::size_t from, ScanState state,
                TextEnd end)
        : text_(text), visitor_(visitor), from_(from), at_(from), pageEnds_(end == TextEnd::Page),
          textStart_(from), tokenStart_(from), valueStart_(from)
    {
        // From the lowest bit: five for the kind, one for an end tag, four for the element, one
        // for a single quote, two for the dashes. Run packs them in the same layout, so both
        // places must change together. Inside a title, with the other bits clear, the value is 1 +
        // (9 << 6) = 577.
        const int packed = state.packed_;
        kind_ = Kind(packed & 31);
        endTag_ = packed >> 5 & 1;
        element_ = packed >> 6 & 15;
        quote_ = packed >> 10 & 1 ? '\'' : '"';
        dashes_ = packed >> 11 & 3;
    }

    // Goes on until the text ends, the visitor asks to stop or a piece is undecided. The handlers
    // return after a change of state, and the loop picks the next one.
    ScanResult Run()
    {
        while (at_ < text_.size() && !visitor_.stop && !undecided_) {
            switch (kind_) {
            case Data: text(TextKind::Data); break;
            case Escapable: text(TextKind::Escapable); break;
            case Raw: text(TextKind::Raw); break;
            case Script: script(); break;
            case ScriptEscaped:
            case ScriptDoubleEscaped: escapedScript(); break;
            // Nothing ends this state, not even an end tag, so the rest of the text goes out at
            // once.
            case Plaintext: emitText(text_.size(), TextKind::Raw), at_ = text_.size(); break;
            case BeforeAttributeName:
            case AfterAttributeName:
            case AfterQuotedValue:
            case SelfClosing: inTag(); break;
            case BeforeAttributeValue: beforeValue(); break;
            case QuotedValue: quotedValue(); break;
            case BogusComment:
            case InDoctype: untilGreaterThan(); break;
            // The six comment states, from CommentStart to CommentEndBang.
            default: comment(); break;
            }
        }
        // An undecided scan has already reported what came before the open piece, and a visitor
        // that stopped wants no more calls.
        if (!undecided_ && !visitor_.stop)
            flushOpenToken();
        ScanResult result;
        result.state.packed_ =
            kind_ | endTag_ << 5 | element_ << 6 | (quote_ == '\'') << 10 | dashes_ << 11;
        result.at = at_;
        return result;
    }

private:
    std::size_t size() const { return text_.size(); }

    // Empty spans are not reported, so callers need not check whether there was text before a
    // token.
    void emitText(std::size_t end, TextKind kind)
    {
        if (end > textStart_)
            visitor_.Text({textStart_, end}, kind);
        textStart_ = end;
    }

    // The rest of the text depends on what follows it; the scan stops before it.
    void undecide(std::size_t from, TextKind kind)
    {
        // The text before goes first, to keep the order of the page. If the visitor stops there,
        // it is not told of the undecided rest.
        emitText(from, kind);
        if (visitor_.stop)
            return;
        visitor_.Undecided({from, size()});
        // The position goes back to the start of the piece, so that a scan with more bytes reads
        // it again from its first one.
        at_ = from;
        undecided_ = true;
    }

    // A token the scan's end leaves open: its bytes so far.
    void flushOpenToken()
    {
        switch (kind_) {
        case Data: emitText(size(), TextKind::Data); break;
        case Escapable: emitText(size(), TextKind::Escapable); break;
        case Raw:
        case Script:
        case ScriptEscaped:
        case ScriptDoubleEscaped: emitText(size(), TextKind::Raw); break;
        case QuotedValue:
            // A value opened in this scan is reported even when empty, as after `a="` at the end.
            // One carried over from an earlier scan is left out when this scan added no byte to
            // it.
            if (valueStart_ < size() || valueStart_ > from_)
                visitor_.AttributeValue({valueStart_, size()}, quote_, false);
            break;
        case BogusComment:
        case InDoctype:
        case CommentStart:
        case CommentStartDash:
        case CommentBody:
        case CommentEndDash:
        case CommentEnd:
        case CommentEndBang:
            // False when a scan resumes inside the token with no bytes left. Otherwise the token
            // goes out as not closed and its state is kept, so the next scan carries on inside it.
            if (tokenStart_ < size())
                closeToken(size(), false);
            break;
        default: break;
        }
    }

    // The state after a tag's ">".
    void afterTag()
    {
        // Whether the tag ended in "/>" plays no part: "<script/>" still opens script text.
        if (endTag_ || element_ == 0)
            kind_ = Data;
        else if (element_ == kScript)
            kind_ = Script;
        else if (element_ == kPlaintext)
            kind_ = Plaintext;
        else if (element_ == kTitle || element_ == kTextarea)
            kind_ = Escapable;
        else
            kind_ = Raw;
        if (kind_ == Data)
            element_ = 0;
        endTag_ = false;
        dashes_ = 0;
        textStart_ = at_;
    }

    // A tag's name from text[begin]; `opening` is where its "<" is.
    void tagName(std::size_t opening, std::size_t begin, bool endTag, TextKind kind)
    {
        std::size_t end = begin;
        // Only these bytes end a name, so "<a<b>" is one tag named "a<b".
        while (end < size() && !IsHtmlSpace(text_[end]) && text_[end] != '/' && text_[end] != '>')
            ++end;
        // The name could go on and choose a different state: "<s" may become "<script". The whole
        // tag is therefore left, from its "<" on.
        if (end == size() && !pageEnds_)
            return undecide(opening, kind);
        emitText(opening, kind);
        if (visitor_.stop)
            return;
        visitor_.TagName({begin, end}, endTag);
        endTag_ = endTag;
        // Only noted here; afterTag acts on it once the attributes are read. An end tag gets 0, so
        // a stray "</title>" opens no title text.
        element_ = endTag ? 0 : textElement(text_.substr(begin, end - begin));
        kind_ = BeforeAttributeName;
        at_ = end;
    }

    // What the "<" at text[at] opens in the body.
    Opening opening(std::size_t at) const
    {
        const std::string_view rest = text_.substr(at + 1);
        if (rest.empty())
            return pageEnds_ ? Opening::Text : Opening::Undecided;
        const char next = rest[0];
        if (IsAsciiLetter(next))
            return Opening::StartTag;
        if (next == '?')
            return Opening::Bogus;
        // A letter after "</" makes an end tag, "</>" vanishes, and anything else, such as "</3",
        // is read as a comment up to the next ">".
        if (next == '/') {
            if (rest.size() == 1)
                return pageEnds_ ? Opening::Text : Opening::Undecided;
            return IsAsciiLetter(rest[1]) ? Opening::EndTag
                   : rest[1] == '>'       ? Opening::Nothing
                                          : Opening::Bogus;
        }
        if (next != '!')
            return Opening::Text;
        const std::string_view declaration = rest.substr(1);
        if (declaration.starts_with("--"))
            return Opening::Comment;
        if (StartsWithNoCase(declaration, "doctype"))
            return Opening::Doctype;
        // Comes after both full matches. With the text cut, "<!d" waits for more, while "<!x" can
        // no longer become either and is a bogus comment at once.
        if (!pageEnds_ && (couldBecome(declaration, "--") || couldBecome(declaration, "doctype")))
            return Opening::Undecided;
        return Opening::Bogus;
    }

    // Text in the body, a title or a raw-text element, up to a tag or the text's end.
    void text(TextKind kind)
    {
        // Raw text has no references: "&amp;" in a style element is five characters of text.
        const bool references = kind != TextKind::Raw;
        std::size_t i = at_;
        while (i < size()) {
            const char c = text_[i];
            if (c == '&' && references) {
                const Match match = matchReference(text_, i, size(), false, pageEnds_);
                if (match.undecided)
                    return undecide(i, kind);
                if (match.reference.length == 0) {
                    ++i;
                    continue;
                }
                emitText(i, kind);
                if (visitor_.stop)
                    return;
                visitor_.Reference({i, i + match.reference.length}, match.reference.character);
                i += match.reference.length;
                // Both positions move past the reference before a stop is looked at, so a later
                // scan does not report it twice.
                textStart_ = at_ = i;
                if (visitor_.stop)
                    return;
                continue;
            }
            if (c != '<') {
                ++i;
                continue;
            }
            // In these elements only their own end tag is markup: "<b>" in a title is text.
            if (kind != TextKind::Data) {
                if (endTagOfElement(i, kind))
                    return;
                ++i;
                continue;
            }
            switch (opening(i)) {
            case Opening::Text: ++i; continue;
            case Opening::Undecided: return undecide(i, kind);
            case Opening::StartTag: return tagName(i, i + 1, false, kind);
            case Opening::EndTag: return tagName(i, i + 2, true, kind);
            case Opening::Nothing:
                // The three bytes of "</>" are skipped, reported neither as text nor as a token.
                emitText(i, kind);
                at_ = textStart_ = i + 3;
                return;
            // The numbers are the bytes of each opening: "<!--" is 4, "<!doctype" is 9, and "<!",
            // "<?" or "</" is 2. A ">" right after the last kind closes it, as in "<!>".
            case Opening::Comment: return startToken(i, 4, CommentStart, kind);
            case Opening::Doctype: return startToken(i, 9, InDoctype, kind);
            case Opening::Bogus: return startToken(i, 2, BogusComment, kind);
            }
        }
        // The text up to here is still unreported; flushOpenToken hands it over when the loop
        // ends.
        at_ = i;
    }

    // The token's span begins at its "<", while reading goes on behind its opening, so that the
    // dashes of "<!--" are not counted as the start of an ending.
    void startToken(std::size_t at, std::size_t opening, Kind kind, TextKind textKind)
    {
        emitText(at, textKind);
        tokenStart_ = at;
        at_ = at + opening;
        kind_ = kind;
    }

    // Whether text[at] ("<") starts the end tag of the element whose text is read; if so, the
    // scan went on into it (or stopped undecided).
    bool endTagOfElement(std::size_t at, TextKind kind)
    {
        // Needs a nonzero `element_`, which afterTag provides whenever it enters one of the states
        // that call this.
        const std::string_view name = kTextElements[std::size_t(element_ - 1)];
        const std::string_view rest = text_.substr(at);
        // The end tag needs "</", the name and one byte that ends it, which makes 8 bytes for
        // "</title>".
        if (rest.size() < name.size() + 3) {
            // At a cut end, "</" and the name may still come.
            if (pageEnds_ ||
                !(rest.size() == 1 || (rest[1] == '/' && couldBecome(rest.substr(2), name))))
                return false;
            undecide(at, kind);
            return true;
        }
        if (rest[1] != '/' || !EqualsNoCase(rest.substr(2, name.size()), name))
            return false;
        const char next = rest[2 + name.size()];
        // A longer name is another element: "</titles>" does not end a title.
        if (!IsHtmlSpace(next) && next != '/' && next != '>')
            return false;
        emitText(at, kind);
        // Returns true even when the visitor stopped at the text, so that the caller leaves its
        // loop either way.
        if (!visitor_.stop) {
            visitor_.TagName({at + 2, at + 2 + name.size()}, true);
            // From here the end tag is read like any other tag, attributes included, and afterTag
            // returns to Data at its ">".
            endTag_ = true;
            element_ = 0;
            kind_ = BeforeAttributeName;
            at_ = at + 2 + name.size();
        }
        return true;
    }

    // Whether text[at] ("<") is followed by `slash`, "script" and a byte that ends a name;
    // undecided when the text is cut before that is known.
    enum class Word { No, Yes, Undecided };
    Word scriptWord(std::size_t at, bool slash) const
    {
        std::string_view rest = text_.substr(at + 1);
        if (slash) {
            if (rest.empty())
                return pageEnds_ ? Word::No : Word::Undecided;
            if (rest[0] != '/')
                return Word::No;
            rest.remove_prefix(1);
        }
        // Six letters alone don't settle it, since the seventh byte shows whether the name ends
        // there. At the page's end it never comes, so the answer is no.
        if (rest.size() <= 6)
            return !pageEnds_ && couldBecome(rest, "script") ? Word::Undecided : Word::No;
        if (!EqualsNoCase(rest.substr(0, 6), "script"))
            return Word::No;
        const char next = rest[6];
        return IsHtmlSpace(next) || next == '/' || next == '>' ? Word::Yes : Word::No;
    }

    // Gives the text's size, not npos, when the byte is missing, so the result can serve directly
    // as an end position.
    std::size_t find(char c, std::size_t from) const
    {
        const void* found = std::memchr(text_.data() + from, c, size() - from);
        return found ? std::size_t(static_cast<const char*>(found) - text_.data()) : size();
    }

    void script()
    {
        std::size_t i = at_;
        while (i < size()) {
            i = find('<', i);
            if (i == size())
                break;
            if (endTagOfElement(i, TextKind::Raw))
                return;
            const std::string_view rest = text_.substr(i + 1);
            if (rest.starts_with("!--")) {
                kind_ = ScriptEscaped;
                // The dashes of "<!--" itself count towards "-->", so "<!-->" enters the escaped
                // state and leaves it again on the next byte.
                dashes_ = 2;
                at_ = i + 4;
                return;
            }
            // A cut "<!" or "<!-" may still become the opening. A lone "<" was already left
            // undecided by endTagOfElement.
            if (!pageEnds_ && couldBecome(rest, "!--"))
                return undecide(i, TextKind::Raw);
            ++i;
        }
        at_ = i;
    }

    // Script text after "<!--", and inside it after "<script": what ends the script and what
    // leaves these states depends on dashes and on "<script" and "</script".
    void escapedScript()
    {
        const bool doubly = kind_ == ScriptDoubleEscaped;
        std::size_t i = at_;
        for (; i < size(); ++i) {
            const char c = text_[i];
            if (c == '-') {
                // Two are enough, as further dashes change nothing: "---->" ends like "-->". The
                // count is part of the saved state, so "--" and ">" may fall in different scans.
                dashes_ = std::min(dashes_ + 1, 2);
                continue;
            }
            if (c == '>' && dashes_ == 2) {
                kind_ = Script;
                dashes_ = 0;
                at_ = i + 1;
                return;
            }
            dashes_ = 0;
            if (c != '<')
                continue;
            // In the doubly escaped state "</script>" does not end the element; it only leads back
            // to the singly escaped one, through scriptWord below.
            if (!doubly && endTagOfElement(i, TextKind::Raw))
                return;
            const Word word = scriptWord(i, doubly);
            if (word == Word::Undecided)
                return undecide(i, TextKind::Raw);
            if (word == Word::Yes) {
                kind_ = doubly ? ScriptEscaped : ScriptDoubleEscaped;
                // Skips the "<" or "</", the six letters of the word and the byte that ended it: 8
                // bytes for "<script>", 9 for "</script>".
                at_ = i + (doubly ? 2 : 1) + 6 + 1;
                return;
            }
        }
        at_ = i;
    }

    void attributeName(std::size_t begin)
    {
        // The first byte is taken whatever it is, so the scan moves on even at a stray "=": "<a
        // =b>" has an attribute named "=b".
        std::size_t end = begin + 1;
        while (end < size() && !IsHtmlSpace(text_[end]) && text_[end] != '/' && text_[end] != '>' &&
               text_[end] != '=')
            ++end;
        if (end == size()) {
            if (!pageEnds_) {
                // The next scan reads this name from its first byte, so the state goes back to
                // before it. Moving `textStart_` there keeps undecide from reporting the tag's
                // bytes as text.
                kind_ = BeforeAttributeName;
                textStart_ = begin;
                return undecide(begin, TextKind::Data);
            }
            // The page ends inside the tag, and the unfinished name is not reported.
            at_ = end;
            return;
        }
        visitor_.AttributeName({begin, end});
        kind_ = AfterAttributeName;
        at_ = end;
    }

    void endOfTag(std::size_t at)
    {
        // Read before afterTag replaces the kind. The new state is in place before the visitor is
        // called, so a stop at the tag's end can be resumed behind it.
        const bool selfClosing = kind_ == SelfClosing;
        at_ = at + 1;
        afterTag();
        // The "/" comes right before, unless the scan started between them.
        visitor_.TagEnd({selfClosing && at > from_ ? at - 1 : at, at + 1}, selfClosing);
    }

    // Between a tag's name and its ">", outside values.
    void inTag()
    {
        for (std::size_t i = at_; i < size(); ++i) {
            const char c = text_[i];
            // The "/" counts only right before the ">": "<br/>" closes itself, "<br / >" does not.
            if (kind_ == SelfClosing) {
                if (c == '>')
                    return endOfTag(i);
                kind_ = BeforeAttributeName;
            }
            if (IsHtmlSpace(c)) {
                // The space after a name does not end that state, so the "=" in `a = "b"` still
                // finds its attribute.
                if (kind_ == AfterQuotedValue)
                    kind_ = BeforeAttributeName;
                continue;
            }
            if (c == '>')
                return endOfTag(i);
            if (c == '/') {
                kind_ = SelfClosing;
                at_ = i;
                continue;
            }
            // After anything but a name, "=" begins a name of its own.
            if (c == '=' && kind_ == AfterAttributeName) {
                kind_ = BeforeAttributeValue;
                at_ = i + 1;
                return;
            }
            return attributeName(i);
        }
        at_ = size();
    }

    void beforeValue()
    {
        std::size_t i = at_;
        while (i < size() && IsHtmlSpace(text_[i]))
            ++i;
        if (i == size()) {
            at_ = i;
            return;
        }
        const char c = text_[i];
        if (c == '"' || c == '\'') {
            quote_ = c;
            kind_ = QuotedValue;
            valueStart_ = at_ = i + 1;
            return;
        }
        // "<a href=>" has an empty value, reported with a quote of 0, and the same ">" ends the
        // tag.
        if (c == '>') {
            visitor_.AttributeValue({i, i}, 0, true);
            kind_ = BeforeAttributeName;
            return endOfTag(i);
        }
        std::size_t end = i;
        // A "/" belongs to an unquoted value: "<a href=/x/>" has the value "/x/" and is not
        // self-closing.
        while (end < size() && !IsHtmlSpace(text_[end]) && text_[end] != '>')
            ++end;
        if (end == size()) {
            // As with names, this keeps the bytes from being reported as text. The state stays
            // before the value, so the next scan reads it whole.
            textStart_ = i;
            if (!pageEnds_)
                return undecide(i, TextKind::Data);
            at_ = end;
            return;
        }
        visitor_.AttributeValue({i, end}, 0, true);
        kind_ = BeforeAttributeName;
        at_ = end;
    }

    void quotedValue()
    {
        const void* found = std::memchr(text_.data() + at_, quote_, size() - at_);
        // Only the quote that opened the value closes it; ">" and line breaks are part of it.
        // Without one, flushOpenToken reports the bytes so far as not closed.
        if (!found) {
            at_ = size();
            return;
        }
        const auto end = std::size_t(static_cast<const char*>(found) - text_.data());
        visitor_.AttributeValue({valueStart_, end}, quote_, true);
        kind_ = AfterQuotedValue;
        at_ = end + 1;
    }

    void untilGreaterThan()
    {
        // Quotes are not looked at, so a ">" inside a DOCTYPE's quoted part ends it as well.
        const std::size_t end = find('>', at_);
        if (end == size())
            at_ = end;
        else
            closeToken(end + 1, true);
    }

    void closeToken(std::size_t end, bool closed)
    {
        const Span span{tokenStart_, end};
        // Kept because the kind may become Data before it decides which visitor method is called.
        // An unclosed token leaves the kind as it is.
        const Kind kind = kind_;
        at_ = end;
        if (closed) {
            kind_ = Data;
            textStart_ = end;
        }
        if (kind == InDoctype)
            visitor_.Doctype(span, closed);
        else
            visitor_.Comment(span, closed);
    }

    // Moves one state per byte, so an ending split between two scans is still recognized: after
    // "--" the saved state is CommentEnd, and a ">" at the start of the next scan closes the
    // comment.
    void comment()
    {
        for (std::size_t i = at_; i < size(); ++i) {
            const char c = text_[i];
            switch (kind_) {
            case CommentStart:
                // "<!-->" is a whole comment, and so is "<!--->" one state further on.
                if (c == '>')
                    return closeToken(i + 1, true);
                kind_ = c == '-' ? CommentStartDash : CommentBody;
                break;
            case CommentStartDash:
                if (c == '>')
                    return closeToken(i + 1, true);
                kind_ = c == '-' ? CommentEnd : CommentBody;
                break;
            case CommentBody:
                if (c == '-')
                    kind_ = CommentEndDash;
                break;
            case CommentEndDash: kind_ = c == '-' ? CommentEnd : CommentBody; break;
            case CommentEnd:
                if (c == '>')
                    return closeToken(i + 1, true);
                // More dashes keep the ending open, so "--->" closes too. A "!" leads to "--!>",
                // which also closes; any other byte goes back to the body.
                kind_ = c == '!' ? CommentEndBang : c == '-' ? CommentEnd : CommentBody;
                break;
            default: // CommentEndBang
                if (c == '>')
                    return closeToken(i + 1, true);
                kind_ = c == '-' ? CommentEndDash : CommentBody;
                break;
            }
        }
        at_ = size();
    }

    const std::string_view text_;
    HtmlVisitor& visitor_;
    // Tells a token opened in this scan from one carried over.
    const std::size_t from_;
    std::size_t at_;
    const bool pageEnds_;
    bool undecided_ = false;
    Kind kind_ = Data;
    bool endTag_ = false;
    // The number from textElement, kept from the tag's name through the element's content to its
    // end tag.
    int element_ = 0;
    char quote_ = '"';
    int dashes_ = 0;
    std::size_t textStart_;  // of text not yet given to the visitor
    std::size_t tokenStart_; // of the comment or DOCTYPE being read
    // Just after the opening quote, or `from_` when the scan resumed inside the value.
    std::size_t valueStart_;
};

// Spans are positions in the whole of `text`, not counted from `from`. The returned state fits
// only the returned position.
ScanResult ScanHtml(std::string_view text, HtmlVisitor& visitor, std::size_t from, ScanState state,
                    TextEnd end)
{
    return HtmlScanner(text, visitor, from, state, end).Run();
}

ReferenceMatch MatchReference(std::string_view text, std::size_t at, bool inAttribute)
{
    // The text's end counts as the page's end, so an answer is never left open.
    return matchReference(text, at, text.size(), inAttribute, true).reference;
}

namespace {

// The end of the first token, when it is a tag, a comment or a DOCTYPE.
class FirstMarkup : public HtmlVisitor {
public:
    std::size_t end = 0;
    bool started = false;

    // Text before any markup ends the search with `started` still false.
    void Text(Span, TextKind) override { stop = true; }
    void TagName(Span, bool) override { started = true; }
    void TagEnd(Span span, bool) override { finish(span.end, true); }
    void Comment(Span span, bool closed) override { finish(span.end, closed); }
    void Doctype(Span span, bool closed) override { finish(span.end, closed); }
    // The span runs to the end of the text, so a piece still being typed, such as "<!d", counts in
    // full.
    void Undecided(Span span) override { finish(span.end, true); }

private:
    void finish(std::size_t at, bool closed)
    {
        started = true;
        end = at;
        stop = closed;
    }
};

} // namespace

std::size_t MarkupExtent(std::string_view text)
{
    if (text.starts_with('&')) {
        if (const ReferenceMatch match = MatchReference(text, 0, false); match.length > 0)
            return match.length;
        // A reference that stands for nothing known still has an extent: "&foo;" gives 5 and
        // "&foo" gives 4, while a "&" before a space gives 0.
        std::size_t end = 1;
        while (end < text.size() && (IsAsciiAlphanumeric(text[end]) || text[end] == '#'))
            ++end;
        if (end < text.size() && text[end] == ';')
            ++end;
        return end > 1 ? end : 0;
    }
    if (!text.starts_with('<'))
        return 0;
    FirstMarkup first;
    // Read as cut, so that an unfinished opening is undecided markup and not text.
    ScanHtml(text, first, 0, {}, TextEnd::Cut);
    if (!first.started)
        return 0;
    // No end was seen when the text stops between attributes, as in "<a "; the tag then takes all
    // of it.
    return first.end > 0 ? first.end : text.size();
}

} // namespace pagoro
