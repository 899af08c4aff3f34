/*
 * Turns style sheet text into rules and finds the declarations that apply to an XML element. Add
 * strips comments, cuts the text into selector lists and blocks, and files each selector it can
 * parse under one key of its last compound. Match collects candidate rules through those keys,
 * tests each from its last compound backwards, and hands out pointers to declarations, weakest
 * first. ParseDeclarations needs no sheet and also serves a bare declaration block. Caps on bytes,
 * rules, compounds and matching steps bound the work a huge sheet can cause.
 */
#include "host/css.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace host::css {

namespace {

constexpr std::size_t kMaxSheetBytes = 1u << 20;  // of all sheets of a drawing
constexpr std::size_t kMaxRules = 20000;
constexpr std::size_t kMaxParts = 16;  // compounds in one selector
constexpr int kMatchBudget = 4096;     // steps to match one selector against one element

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Each comment becomes one space, so the text on either side does not join into one name. An
// unclosed comment swallows the rest of the text.
std::string WithoutComments(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    if (s.compare(i, 2, "/*") == 0) {
      const std::size_t e = s.find("*/", i + 2);
      i = e == std::string_view::npos ? s.size() : e + 2;
      out.push_back(' ');
    } else {
      out.push_back(s[i++]);
    }
  }
  return out;
}

// Drops a namespace prefix: svg:rect and rect both give rect.
std::string LocalName(const char* name) {
  const char* colon = std::strrchr(name, ':');
  return colon ? colon + 1 : name;
}

bool IsNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c < 0;
}

}  // namespace

// Splits at top-level semicolons, then at the first colon of each piece, so
// fill:url(a;b);stroke:red yields two declarations. A piece without a colon or a name is dropped,
// and reading goes on behind its semicolon.
std::vector<Declaration> ParseDeclarations(std::string_view block) {
  std::vector<Declaration> out;
  std::size_t pos = 0;
  while (pos < block.size()) {
    // A semicolon inside quotes or parentheses (url(...)) does not end it.
    std::size_t end = pos;
    char quote = 0;
    int depth = 0;
    for (; end < block.size(); ++end) {
      const char c = block[end];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '(') {
        ++depth;
      } else if (c == ')') {
        // Clamped at zero, since a negative depth after a stray parenthesis would hide the
        // semicolons that follow.
        depth = std::max(0, depth - 1);
      } else if (c == ';' && depth == 0) {
        break;
      }
    }
    const std::string_view decl = block.substr(pos, end - pos);
    pos = end + 1;
    const std::size_t colon = decl.find(':');
    if (colon == std::string_view::npos) continue;
    Declaration d;
    d.name = std::string(Trim(decl.substr(0, colon)));
    std::string value(Trim(decl.substr(colon + 1)));
    // White space may follow the mark: red ! important gives the value red. With any other tail
    // the value keeps its exclamation mark.
    if (auto bang = value.rfind('!'); bang != std::string::npos) {
      std::string tail(Trim(std::string_view(value).substr(bang + 1)));
      std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
      if (tail == "important") {
        d.important = true;
        value = std::string(Trim(std::string_view(value).substr(0, bang)));
      }
    }
    d.value = value;
    if (!d.name.empty()) out.push_back(std::move(d));
  }
  return out;
}

// Reads left to right; combinators[k] joins parts[k] and parts[k + 1], so g > .a rect gives three
// parts with the combinators '>' and ' '. False means the selector is malformed or uses something
// not handled here; out may then be half filled, and Add drops that selector alone.
bool StyleSheet::ParseSelector(std::string_view text, Selector* out) {
  *out = Selector{};
  std::size_t i = 0;
  int ids = 0, classes = 0, types = 0;
  char pending = 0;  // combinator before the next compound
  auto skipSpace = [&] {
    bool any = false;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i, any = true;
    return any;
  };
  skipSpace();
  while (i < text.size()) {
    if (text[i] == '>' || text[i] == '+') {
      if (out->parts.empty()) return false;
      pending = text[i++];
      skipSpace();
      continue;
    }
    if (text[i] == '~') return false;  // the general sibling: not of CSS 2
    Compound c;
    bool any = false;
    while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])) && text[i] != '>' &&
           text[i] != '+') {
      const char ch = text[i];
      auto name = [&] {
        const std::size_t b = i;
        while (i < text.size() && IsNameChar(text[i])) ++i;
        return std::string(text.substr(b, i - b));
      };
      // Leaves the type empty, which MatchCompound takes as any element, and adds nothing to the
      // specificity.
      if (ch == '*') {
        ++i;
      } else if (ch == '#') {
        ++i;
        c.id = name();
        if (c.id.empty()) return false;
        ++ids;
      } else if (ch == '.') {
        ++i;
        std::string n = name();
        if (n.empty()) return false;
        c.classes.push_back(n);
        ++classes;
      } else if (ch == '[') {
        const std::size_t close = text.find(']', i);
        if (close == std::string_view::npos) return false;
        std::string_view inside = Trim(text.substr(i + 1, close - i - 1));
        i = close + 1;
        Attribute a;
        const std::size_t eq = inside.find('=');
        if (eq == std::string_view::npos) {
          a.name = std::string(inside);
        } else {
          std::size_t nameEnd = eq;
          // In [class~=a] the character before the equals sign belongs to the operator, so the
          // name ends one earlier.
          if (eq > 0 && (inside[eq - 1] == '~' || inside[eq - 1] == '|'))
            a.op = inside[eq - 1], nameEnd = eq - 1;
          else
            a.op = '=';
          a.name = std::string(Trim(inside.substr(0, nameEnd)));
          std::string_view v = Trim(inside.substr(eq + 1));
          if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
            v = v.substr(1, v.size() - 2);
          a.value = std::string(v);
        }
        if (a.name.empty()) return false;
        c.attributes.push_back(std::move(a));
        ++classes;
      } else if (ch == ':') {
        ++i;
        std::string pseudo = name();
        if (pseudo != "first-child") return false;  // states of a screen never hold on film
        c.firstChild = true;
        ++classes;
      } else if (IsNameChar(ch)) {
        c.type = name();
        ++types;
      } else {
        return false;
      }
      any = true;
    }
    if (!any) return false;
    // With no sign pending, only white space stood between the two compounds, which makes it the
    // descendant combinator.
    if (!out->parts.empty()) out->combinators.push_back(pending ? pending : ' ');
    pending = 0;
    out->parts.push_back(std::move(c));
    if (out->parts.size() > kMaxParts) return false;
    skipSpace();
  }
  // Refuses empty text and a combinator with nothing after it, such as g >.
  if (out->parts.empty() || pending) return false;
  // For example, #a .b rect scores 10000 + 100 + 1 = 10101. Attributes and first-child count like
  // classes.
  out->specificity = ids * 10000 + classes * 100 + types;
  return true;
}

// Byte count and rule numbers run on from call to call, so the order in which sheets are added
// decides between selectors of equal specificity. Once full_ is set, later sheets are ignored.
void StyleSheet::Add(std::string_view raw, Warnings& warn) {
  if (full_) return;
  if (bytes_ + raw.size() > kMaxSheetBytes) {
    warn.Once("style sheets beyond 1 MB are read only up to there");
    // With 1000000 bytes already read, the limit of 1048576 leaves 48576 for this sheet. Comments
    // count too, as they are removed afterwards.
    raw = raw.substr(0, kMaxSheetBytes > bytes_ ? kMaxSheetBytes - bytes_ : 0);
    full_ = true;
  }
  bytes_ += raw.size();
  const std::string text = WithoutComments(raw);
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (std::isspace(static_cast<unsigned char>(text[i])) || text[i] == ';')) ++i;
    if (i >= text.size()) break;
    // Only the markers themselves are skipped; rules between them are read.
    if (text.compare(i, 4, "<!--") == 0 || text.compare(i, 3, "-->") == 0) {
      i += text[i] == '<' ? 4 : 3;
      continue;
    }
    if (text[i] == '@') {
      // An at-rule ends at its semicolon, or with its block.
      std::size_t j = i;
      while (j < text.size() && text[j] != ';' && text[j] != '{') ++j;
      const std::string name = text.substr(i, std::min(j, text.find_first_of(" \t\r\n", i)) - i);
      if (j < text.size() && text[j] == '{') {
        // Braces are counted because the block may hold whole rules: in @media print{a{}} the
        // depth goes 1, 2, 1, 0, and the last brace ends the at-rule.
        int depth = 0;
        for (; j < text.size(); ++j) {
          if (text[j] == '{') ++depth;
          if (text[j] == '}' && --depth == 0) break;
        }
      }
      if (name != "@charset" && name != "@namespace") warn.Once("style sheet rule " + name + " ignored");
      i = j + 1;
      continue;
    }
    const std::size_t open = text.find('{', i);
    if (open == std::string::npos) break;
    // A block left open runs to the end of the text.
    const std::size_t close = text.find('}', open);
    const std::string_view selectors = std::string_view(text).substr(i, open - i);
    const std::string_view block = std::string_view(text).substr(
        open + 1, (close == std::string::npos ? text.size() : close) - open - 1);
    i = close == std::string::npos ? text.size() : close + 1;
    // Stored once for the whole selector list. Rules refer to it by index, which stays valid as
    // blocks_ grows.
    blocks_.push_back(ParseDeclarations(block));
    const std::size_t b = blocks_.size() - 1;
    for (std::size_t p = 0; p <= selectors.size();) {
      std::size_t comma = selectors.find(',', p);
      if (comma == std::string_view::npos) comma = selectors.size();
      Selector sel;
      if (ParseSelector(Trim(selectors.substr(p, comma - p)), &sel)) {
        if (rules_.size() >= kMaxRules) {
          warn.Once("style sheets with more than 20000 rules are read only up to there");
          full_ = true;
          return;
        }
        rules_.push_back({std::move(sel), b, static_cast<int>(rules_.size())});
        const Compound& last = rules_.back().selector.parts.back();
        const std::size_t r = rules_.size() - 1;
        // Each rule goes into exactly one index, chosen by its last compound, the one the element
        // itself must match. So g .a.b is filed under class a only, and an element without that
        // class never has to test it.
        if (!last.id.empty())
          byId_[last.id].push_back(r);
        else if (!last.classes.empty())
          byClass_[last.classes.front()].push_back(r);
        else if (!last.type.empty())
          byType_[last.type].push_back(r);
        else
          any_.push_back(r);
      }
      p = comma + 1;
    }
  }
}

// Every condition must hold; an empty field of the compound asks for nothing.
bool StyleSheet::MatchCompound(const Compound& c, const pugi::xml_node& n) {
  if (n.type() != pugi::node_element) return false;
  if (!c.type.empty() && LocalName(n.name()) != c.type) return false;
  if (!c.id.empty() && c.id != n.attribute("id").value()) return false;
  if (!c.classes.empty()) {
    const std::string cls = n.attribute("class").value();
    for (const std::string& want : c.classes) {
      bool found = false;
      for (std::size_t p = 0; p < cls.size() && !found;) {
        while (p < cls.size() && std::isspace(static_cast<unsigned char>(cls[p]))) ++p;
        std::size_t e = p;
        while (e < cls.size() && !std::isspace(static_cast<unsigned char>(cls[e]))) ++e;
        found = cls.compare(p, e - p, want) == 0 && e - p == want.size();
        p = e;
      }
      if (!found) return false;
    }
  }
  for (const Attribute& a : c.attributes) {
    pugi::xml_attribute at = n.attribute(a.name.c_str());
    if (!at) return false;
    const std::string v = at.value();
    if (a.op == '=' && v != a.value) return false;
    // With the value en this accepts en and en-GB but not english.
    if (a.op == '|' && v != a.value && v.rfind(a.value + "-", 0) != 0) return false;
    if (a.op == '~') {
      bool found = false;
      for (std::size_t p = 0; p < v.size() && !found;) {
        while (p < v.size() && std::isspace(static_cast<unsigned char>(v[p]))) ++p;
        std::size_t e = p;
        while (e < v.size() && !std::isspace(static_cast<unsigned char>(v[e]))) ++e;
        // An empty wanted value is ruled out explicitly: trailing white space in the attribute
        // leaves an empty last word that would equal it.
        found = v.compare(p, e - p, a.value) == 0 && e - p == a.value.size() && !a.value.empty();
        p = e;
      }
      if (!found) return false;
    }
  }
  // Text and comments before the element do not count, only earlier elements.
  if (c.firstChild) {
    for (pugi::xml_node s = n.previous_sibling(); s; s = s.previous_sibling())
      if (s.type() == pugi::node_element) return false;
  }
  return true;
}

// Matches parts[part] against n, then the parts to its left against parents or siblings. The
// counter behind spent is shared by the whole recursion, and going over the budget counts as no
// match.
bool StyleSheet::MatchFrom(const Selector& s, int part, const pugi::xml_node& n, int budget, int* spent) {
  if (++*spent > budget) return false;
  if (!MatchCompound(s.parts[static_cast<std::size_t>(part)], n)) return false;
  if (part == 0) return true;
  const char comb = s.combinators[static_cast<std::size_t>(part - 1)];
  if (comb == '>') {
    pugi::xml_node p = n.parent();
    return p && p.type() == pugi::node_element && MatchFrom(s, part - 1, p, budget, spent);
  }
  if (comb == '+') {
    pugi::xml_node p = n.previous_sibling();
    while (p && p.type() != pugi::node_element) p = p.previous_sibling();
    return p && MatchFrom(s, part - 1, p, budget, spent);
  }
  // The nearest fitting ancestor may be a dead end, so the others are tried too. For a > b c and
  // the nesting a, b, b, c, the inner b fails because its parent is b; the outer one succeeds.
  for (pugi::xml_node a = n.parent(); a && a.type() == pugi::node_element; a = a.parent())
    if (MatchFrom(s, part - 1, a, budget, spent)) return true;
  return false;
}

// Appends to both lists without clearing them; later entries are the stronger ones. The pointers
// lead into this sheet's blocks, so the sheet must outlive their use.
void StyleSheet::Match(const pugi::xml_node& n, std::vector<const Declaration*>* normal,
                       std::vector<const Declaration*>* important) const {
  if (rules_.empty()) return;
  std::vector<std::size_t> candidates = any_;
  auto add = [&](const std::unordered_map<std::string, std::vector<std::size_t>>& m, const std::string& k) {
    auto it = m.find(k);
    if (it != m.end()) candidates.insert(candidates.end(), it->second.begin(), it->second.end());
  };
  if (const char* id = n.attribute("id").value(); *id) add(byId_, id);
  add(byType_, LocalName(n.name()));
  const std::string cls = n.attribute("class").value();
  for (std::size_t p = 0; p < cls.size();) {
    while (p < cls.size() && std::isspace(static_cast<unsigned char>(cls[p]))) ++p;
    std::size_t e = p;
    while (e < cls.size() && !std::isspace(static_cast<unsigned char>(cls[e]))) ++e;
    if (e > p) add(byClass_, cls.substr(p, e - p));
    p = e;
  }
  // A class attribute such as "a a" adds the same rules twice; without this step their
  // declarations would be handed out twice.
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  std::vector<const Rule*> matched;
  for (std::size_t r : candidates) {
    int spent = 0;
    const Rule& rule = rules_[r];
    if (MatchFrom(rule.selector, static_cast<int>(rule.selector.parts.size()) - 1, n, kMatchBudget, &spent))
      matched.push_back(&rule);
  }
  // Lower specificity first, then the earlier rule, so the winner comes last.
  std::stable_sort(matched.begin(), matched.end(), [](const Rule* a, const Rule* b) {
    return a->selector.specificity != b->selector.specificity
               ? a->selector.specificity < b->selector.specificity
               : a->order < b->order;
  });
  // Declarations keep their order within a block: for fill:red;fill:blue, blue comes after red.
  for (const Rule* r : matched)
    for (const Declaration& d : blocks_[r->block]) (d.important ? important : normal)->push_back(&d);
}

}  // namespace host::css
