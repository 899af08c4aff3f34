#pragma once
// Style sheets of <style> elements: rules with the selectors drawings use
// (type, universal, class, id, attribute, :first-child; descendant, child
// and adjacent-sibling combinators; lists), matched against elements and
// ordered as the cascade of SVG 1.1 orders them: by importance, then
// specificity, then the order of the rules. Parsing and matching are
// bounded: a sheet far beyond what drawings carry is read up to a limit,
// with a warning, and rules are indexed by their rightmost id, class or
// type, so that an element meets only the rules that may match it.
#include <pugixml.hpp>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/svg.h"

namespace host::css {

struct Declaration {
  std::string name, value;
  bool important = false;
};

// The declarations of a style attribute or a rule's block, in order.
std::vector<Declaration> ParseDeclarations(std::string_view block);

class StyleSheet {
 public:
  // Adds the rules of a sheet's text. At-rules (@media, @import, ...) are
  // passed over, with a warning.
  void Add(std::string_view text, Warnings& warn);
  bool empty() const { return rules_.empty(); }
  // The declarations of the rules that match the element, lowest priority
  // first: the normal ones, then the important ones.
  void Match(const pugi::xml_node& n, std::vector<const Declaration*>* normal,
             std::vector<const Declaration*>* important) const;

 private:
  struct Attribute {
    std::string name, value;
    char op = 0;  // 0 present, '=' equal, '~' one of a list of words, '|' the value or value-...
  };
  struct Compound {
    std::string type;  // empty: any
    std::string id;
    std::vector<std::string> classes;
    std::vector<Attribute> attributes;
    bool firstChild = false;
  };
  struct Selector {
    std::vector<Compound> parts;    // left to right
    std::vector<char> combinators;  // between parts: ' ', '>' or '+'
    int specificity = 0;
  };
  struct Rule {
    Selector selector;
    std::size_t block = 0;  // index into blocks_
    int order = 0;
  };
  static bool ParseSelector(std::string_view text, Selector* out);
  static bool MatchCompound(const Compound& c, const pugi::xml_node& n);
  static bool MatchFrom(const Selector& s, int part, const pugi::xml_node& n, int budget, int* spent);

  std::vector<std::vector<Declaration>> blocks_;
  std::vector<Rule> rules_;
  // Rules by the rightmost compound's id, first class, or type; the rest.
  std::unordered_map<std::string, std::vector<std::size_t>> byId_, byClass_, byType_;
  std::vector<std::size_t> any_;
  std::size_t bytes_ = 0;
  bool full_ = false;
};

}  // namespace host::css
