// String helpers used for configuration values and argument parsing.
#ifndef COIL_STRINGUTIL_H
#define COIL_STRINGUTIL_H

#include <sstream>
#include <string>
#include <vector>

namespace coil
{
  typedef std::vector<std::string> vstring;

  void toUpper(std::string& str);
  void toLower(std::string& str);

  // Removes blanks (space, tab) at the start, the end or both ends.
  void eraseHeadBlank(std::string& str);
  void eraseTailBlank(std::string& str);
  void eraseBothEndsBlank(std::string& str);

  // Trims and lower-cases str in place and returns the result.
  std::string normalize(std::string& str);

  // Replaces every occurrence of from by to.
  void replaceString(std::string& str, const std::string from, const std::string to);

  // Cuts input at every delimiter and trims each piece. Empty pieces are kept
  // unless ignore_empty; an empty input gives no pieces.
  vstring split(const std::string& input, const std::string& delimiter,
                bool ignore_empty = false);

  // Case-insensitive substring test: true if str contains yes, else false if it
  // contains no, else default_value.
  bool toBool(std::string str, std::string yes, std::string no,
              bool default_value = true);

  // true if list contains value (exact, or ignoring case when !ignore_case is false).
  bool includes(const vstring& list, std::string value, bool ignore_case = true);
  bool includes(const std::string& list, std::string value, bool ignore_case = true);

  bool isAbsolutePath(const std::string& str);
  // "<scheme>://..."
  bool isURL(const std::string& str);

  // Backslash escapes: escape() writes \t \n \f \r \" \' \\ for those
  // characters; unescape() reverses them and drops the backslash of others.
  std::string escape(const std::string str);
  std::string unescape(const std::string str);

  // Joins with ", ".
  std::string flatten(vstring sv);

  template <class Printable>
  std::string otos(Printable n)
  {
    std::ostringstream str;
    str << n;
    return str.str();
  }

  // Stream extraction: leading blanks skipped, the longest valid prefix is
  // taken and the rest ignored; false on NULL, empty text, no valid prefix or
  // out of range. bool accepts the numeric form (0/1) only.
  template <typename To>
  bool stringTo(To& val, const char* str)
  {
    if (str == 0) { return false; }
    std::stringstream s;
    if ((s << str).fail()) { return false; }
    if ((s >> val).fail()) { return false; }
    return true;
  }

  // The whole text, verbatim.
  template <>
  inline bool stringTo<std::string>(std::string& val, const char* str)
  {
    if (str == 0) { return false; }
    val = str;
    return true;
  }
}

#endif // COIL_STRINGUTIL_H
