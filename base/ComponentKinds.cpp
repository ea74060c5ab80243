/*
 * Expands the component table into one constant array and answers lookups by type name, task
 * number or client word with a linear scan. Results point into that array, so callers never free
 * them.
 */
#include "base/ComponentKinds.h"

#include <cstring>

namespace quillon {

namespace {

// The menu and recipe columns arrive in parentheses so that their commas do not split macro
// arguments; this drops the parentheses again.
#define QUILLON_FIELDS(...) __VA_ARGS__
#define QUILLON_KIND_ROW(type, init, spawn, task, taskNumber, menu, taskLine, clientWord, recipe) \
  ComponentKind{#type, taskNumber, {QUILLON_FIELDS menu}, taskLine, clientWord, {QUILLON_FIELDS recipe}},
const std::array<ComponentKind, componentKindCount> kinds = {{QUILLON_COMPONENT_KINDS(QUILLON_KIND_ROW)}};
#undef QUILLON_KIND_ROW
#undef QUILLON_FIELDS

template <class Matches>
const ComponentKind* find(Matches matches) {
  for (const ComponentKind& kind : kinds) {
    if (matches(kind)) return &kind;
  }
  return nullptr;
}

}  // namespace

const std::array<ComponentKind, componentKindCount>& componentKinds() { return kinds; }

const ComponentKind* componentKindNamed(const std::string& typeName) {
  return find([&](const ComponentKind& kind) { return typeName == kind.typeName; });
}

const ComponentKind* componentKindOfTask(std::int32_t taskKind) {
  return find([&](const ComponentKind& kind) { return kind.taskKind == taskKind; });
}

const ComponentKind* componentKindOfClientWord(const std::string& word) {
  // The null test comes first because comparing a std::string with a null pointer is undefined.
  return find([&](const ComponentKind& kind) { return kind.clientWord != nullptr && word == kind.clientWord; });
}

}  // namespace quillon
