/*
 * String helpers for the rest of the library: trimming, case, splitting, list lookup and backslash
 * escapes. Some change their argument in place, others return a new string. Splitting trims each
 * piece through the blank helpers, and the list lookup on a plain string builds on that split.
 */
#include <coil/stringutil.h>

#include <algorithm>
#include <cctype>

namespace coil
{
  namespace
  {
    // Only space and tab count as blank, so trimming leaves line breaks in place.
    bool isBlank(char c) { return c == ' ' || c == '\t'; }
  }

  void toUpper(std::string& str)
  {
    // The lambda takes unsigned char because std::toupper is undefined for negative values, which
    // a plain char may hold for bytes above 127.
    std::transform(str.begin(), str.end(), str.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  }

  void toLower(std::string& str)
  {
    std::transform(str.begin(), str.end(), str.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  }

  void eraseHeadBlank(std::string& str)
  {
    std::string::size_type n = 0;
    while (n < str.size() && isBlank(str[n])) { ++n; }
    str.erase(0, n);
  }

  void eraseTailBlank(std::string& str)
  {
    std::string::size_type n = str.size();
    while (n > 0 && isBlank(str[n - 1])) { --n; }
    str.erase(n);
  }

  void eraseBothEndsBlank(std::string& str)
  {
    eraseHeadBlank(str);
    eraseTailBlank(str);
  }

  // Changes str itself and also returns a copy of the result.
  std::string normalize(std::string& str)
  {
    eraseBothEndsBlank(str);
    toLower(str);
    return str;
  }

  void replaceString(std::string& str, const std::string from, const std::string to)
  {
    if (from.empty()) { return; }
    std::string::size_type pos = 0;
    while ((pos = str.find(from, pos)) != std::string::npos)
      {
        str.replace(pos, from.size(), to);
        // Searching resumes behind the inserted text, so a to that contains from is not replaced
        // again: a to aa turns "aa" into "aaaa" and stops.
        pos += to.size();
      }
  }

  // Pieces are trimmed before the empty test, so "a, ,b" gives a and b with ignore_empty, and a,
  // an empty string and b without. An empty delimiter makes the whole input one piece; an empty
  // input gives no pieces at all.
  vstring split(const std::string& input, const std::string& delimiter, bool ignore_empty)
  {
    vstring results;
    if (input.empty()) { return results; }
    if (delimiter.empty())
      {
        std::string piece(input);
        eraseBothEndsBlank(piece);
        if (!(ignore_empty && piece.empty())) { results.push_back(piece); }
        return results;
      }
    std::string::size_type begin = 0;
    while (true)
      {
        std::string::size_type end = input.find(delimiter, begin);
        std::string piece(input.substr(begin, end == std::string::npos
                                               ? std::string::npos : end - begin));
        eraseBothEndsBlank(piece);
        if (!(ignore_empty && piece.empty())) { results.push_back(piece); }
        if (end == std::string::npos) { break; }
        begin = end + delimiter.size();
      }
    return results;
  }

  // Looks for yes and no anywhere in str, ignoring case, and tests yes first: a text containing
  // both is true. default_value applies if neither occurs.
  bool toBool(std::string str, std::string yes, std::string no, bool default_value)
  {
    toUpper(str);
    toUpper(yes);
    toUpper(no);
    if (str.find(yes) != std::string::npos) { return true; }
    if (str.find(no) != std::string::npos) { return false; }
    return default_value;
  }

  bool includes(const vstring& list, std::string value, bool ignore_case)
  {
    if (ignore_case) { toLower(value); }
    for (std::string item : list)
      {
        if (ignore_case) { toLower(item); }
        if (item == value) { return true; }
      }
    return false;
  }

  // Items lose their surrounding blanks in split(), but value is compared as given.
  bool includes(const std::string& list, std::string value, bool ignore_case)
  {
    return includes(split(list, ","), value, ignore_case);
  }

  bool isAbsolutePath(const std::string& str)
  {
    return !str.empty() && str[0] == '/';
  }

  bool isURL(const std::string& str)
  {
    std::string::size_type pos = str.find("://");
    // Something must stand before the "://", so a string that starts with it is no URL.
    return pos != std::string::npos && pos != 0;
  }

  // unescape() reverses this exactly, since each sequence written here is one it maps back to the
  // same character.
  std::string escape(const std::string str)
  {
    std::string out;
    out.reserve(str.size());
    for (char c : str)
      {
        switch (c)
          {
          case '\t': out += "\\t"; break;
          case '\n': out += "\\n"; break;
          case '\f': out += "\\f"; break;
          case '\r': out += "\\r"; break;
          case '"':  out += "\\\""; break;
          case '\'': out += "\\'"; break;
          case '\\': out += "\\\\"; break;
          default:   out += c; break;
          }
      }
    return out;
  }

  std::string unescape(const std::string str)
  {
    std::string out;
    out.reserve(str.size());
    for (std::string::size_type i = 0; i < str.size(); ++i)
      {
        char c = str[i];
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (c != '\\' || i + 1 == str.size())
          {
            out += c;
            continue;
          }
        char e = str[++i];
        switch (e)
          {
          case 't': out += '\t'; break;
          case 'n': out += '\n'; break;
          case 'f': out += '\f'; break;
          case 'r': out += '\r'; break;
          // For other characters the backslash is simply dropped, which covers quotes, the
          // backslash itself and separators such as ':'.
          default:  out += e; break;
          }
      }
    return out;
  }

  std::string flatten(vstring sv)
  {
    std::string str;
    for (vstring::size_type i = 0; i < sv.size(); ++i)
      {
        if (i != 0) { str += ", "; }
        str += sv[i];
      }
    return str;
  }
}
