/*
 * Keeps settings as a tree of named nodes, each with a value and a default, and addresses them by
 * dotted keys such as a.b.c. Writers go through getNode(), which creates the nodes a key lacks;
 * readers go through _getNode(), which returns null instead. propertyNames() turns the tree back
 * into dotted keys, leaves only, and copying and merging are built on that list. A parent owns its
 * children: clear() deletes them, and a node deleted on its own unhooks itself through root.
 * load() and store() exchange the tree with text.
 */
#include <coil/Properties.h>
#include <coil/stringutil.h>

#include <algorithm>
#include <iostream>

namespace coil
{
  Properties::Properties(const char* key, const char* value)
    : name(key), value(value), default_value(""), root(0)
  {
    leaf.clear();
  }

  // Fills defaults only, so getProperty() returns these entries until a non-empty value is set for
  // the same key.
  Properties::Properties(std::map<std::string, std::string>& defaults)
    : name(""), value(""), default_value(""), root(0)
  {
    for (std::map<std::string, std::string>::iterator it = defaults.begin();
         it != defaults.end(); ++it)
      {
        setDefault(it->first, it->second);
      }
  }

  Properties::Properties(const char* defaults[], long num)
    : name(""), value(""), default_value(""), root(0)
  {
    setDefaults(defaults, num);
  }

  // The copy gets a null root: it belongs to no parent, so its destructor does not touch the tree
  // that prop hangs in.
  Properties::Properties(const Properties& prop)
    : name(prop.name), value(prop.value), default_value(prop.default_value), root(0)
  {
    copyLeaves(prop);
  }

  // Rebuilds the tree below prop from its leaf keys; getNode() recreates the inner nodes on the
  // way.
  void Properties::copyLeaves(const Properties& prop)
  {
    std::vector<std::string> keys(prop.propertyNames());
    for (std::vector<std::string>::size_type i = 0; i < keys.size(); ++i)
      {
        const Properties* node = prop.findNode(keys[i]);
        if (node != 0)
          {
            // Default and value are read from the node one by one, because getProperty() would
            // return the default for an empty value and blur the two.
            setDefault(keys[i], node->default_value);
            setProperty(keys[i], node->value);
          }
      }
  }

  // Replaces name, values and children but leaves root alone, so a node inside a tree stays with
  // its parent and is found there under the new name. prop must not lie below this node, as
  // clear() deletes those nodes before the copy.
  Properties& Properties::operator=(const Properties& prop)
  {
    if (this == &prop) { return *this; }
    clear();
    name = prop.name;
    value = prop.value;
    default_value = prop.default_value;
    copyLeaves(prop);
    return *this;
  }

  Properties::~Properties(void)
  {
    clear();
    // Takes the node out of its parent's list, which would otherwise keep a dangling pointer.
    // clear() nulls root first, so this step is skipped for children deleted by their parent.
    if (root != 0)
      {
        root->removeNode(name.c_str());
      }
  }

  const std::string& Properties::getProperty(const std::string& key) const
  {
    std::vector<std::string> keys;
    split(key, '.', keys);
    Properties* node = _getNode(keys, 0, this);
    if (node == 0) { return m_empty; }
    // An empty value counts as unset, so setting a key to "" brings its default back.
    return node->value.empty() ? node->default_value : node->value;
  }

  // def is returned by reference when neither value nor default has text, so the result must not
  // be used after def is gone.
  const std::string& Properties::getProperty(const std::string& key,
                                             const std::string& def) const
  {
    const std::string& result = getProperty(key);
    return result.empty() ? def : result;
  }

  const std::string& Properties::getDefault(const std::string& key) const
  {
    std::vector<std::string> keys;
    split(key, '.', keys);
    Properties* node = _getNode(keys, 0, this);
    return node == 0 ? m_empty : node->default_value;
  }

  // Returns the value held before, which is empty if the node is new or had only a default. An
  // empty key addresses this node itself.
  std::string Properties::setProperty(const std::string& key, const std::string& value)
  {
    Properties& node = getNode(key);
    std::string previous(node.value);
    node.value = value;
    return previous;
  }

  std::string Properties::setDefault(const std::string& key, const std::string& value)
  {
    Properties& node = getNode(key);
    node.default_value = value;
    return value;
  }

  // defaults alternates key and value, and num counts strings, not pairs: with num 4 the loop
  // reads pairs at 0 and 2. An empty key ends the list early, so a table may close with one
  // instead of an exact count.
  void Properties::setDefaults(const char* defaults[], long num)
  {
    for (long i = 0; i < num && defaults[i][0] != '\0'; i += 2)
      {
        std::string key(defaults[i]);
        std::string value(defaults[i + 1]);
        eraseBothEndsBlank(key);
        eraseBothEndsBlank(value);
        setDefault(key, value);
      }
  }

  const std::string& Properties::operator[](const std::string& key) const
  {
    return getProperty(key);
  }

  // Creates the node if needed. The caller gets a reference to value itself, so the default is
  // first copied into an empty value; from then on a later setDefault() no longer shows through
  // for that key.
  std::string& Properties::operator[](const std::string& key)
  {
    Properties& node = getNode(key);
    if (node.value.empty()) { node.value = node.default_value; }
    return node.value;
  }

  // pline gathers the pieces of a continued entry, line holds the one just read. Keys already
  // present are overwritten, others are kept.
  void Properties::load(std::istream& inStream)
  {
    std::string pline;
    std::string line;
    while (std::getline(inStream, line))
      {
        eraseBothEndsBlank(line);
        // Blank and comment lines are skipped only between entries. Inside a continued one, a line
        // starting with '#' is part of the value, and a blank line ends the entry.
        if (pline.empty() && (line.empty() || line[0] == '#' || line[0] == '!'))
          {
            continue;
          }
        // A trailing backslash that is not itself escaped continues the line.
        std::string::size_type backslashes = 0;
        while (backslashes < line.size() &&
               line[line.size() - 1 - backslashes] == '\\')
          {
            ++backslashes;
          }
        // An odd count continues, an even one is made of escaped backslashes: one or three at the
        // end join the next line, two stand for a literal backslash.
        if (backslashes % 2 == 1)
          {
            line.erase(line.size() - 1);
            pline += line;
            continue;
          }
        pline += line;
        if (pline.empty()) { continue; }
        std::string key;
        std::string val;
        splitKeyValue(pline, key, val);
        // Unescaping has to wait until after the split, which needs the backslashes to pass over
        // escaped separators: a\:b=c gives key a:b and value c.
        key = unescape(key);
        eraseBothEndsBlank(key);
        val = unescape(val);
        eraseBothEndsBlank(val);
        setProperty(key, val);
        pline.clear();
      }
  }

  void Properties::store(std::ostream& out, const std::string& header)
  {
    out << "#" << header << std::endl;
    _store(out, "", this);
  }

  void Properties::list(std::ostream& out)
  {
    _dump(out, *this, 0);
  }

  std::vector<std::string> Properties::propertyNames(void) const
  {
    std::vector<std::string> names;
    for (std::vector<Properties*>::size_type i = 0; i < leaf.size(); ++i)
      {
        _propertyNames(names, leaf[i]->name, leaf[i]);
      }
    return names;
  }

  // Counts leaves, not nodes: a tree with only a.b and a.c has size 2, though it holds three nodes
  // below the top.
  int Properties::size(void) const
  {
    return static_cast<int>(propertyNames().size());
  }

  // An empty key yields null here, while getNode() answers it with the node itself.
  Properties* Properties::findNode(const std::string& key) const
  {
    if (key.empty()) { return 0; }
    std::vector<std::string> keys;
    split(key, '.', keys);
    return _getNode(keys, 0, this);
  }

  // Walks down one key part at a time and adds each missing node, so the result is always usable.
  // Code that only wants to look should call findNode(), which leaves the tree unchanged.
  Properties& Properties::getNode(const std::string& key)
  {
    if (key.empty()) { return *this; }
    std::vector<std::string> keys;
    split(key, '.', keys);
    Properties* curr = this;
    for (std::vector<std::string>::size_type i = 0; i < keys.size(); ++i)
      {
        Properties* next = curr->hasKey(keys[i].c_str());
        if (next == 0)
          {
            next = new Properties(keys[i].c_str());
            // The new node needs both links: root lets its destructor unhook it, and the entry in
            // leaf makes the parent its owner.
            next->root = curr;
            curr->leaf.push_back(next);
          }
        curr = next;
      }
    return *curr;
  }

  bool Properties::createNode(const std::string& key)
  {
    if (key.empty() || findNode(key) != 0) { return false; }
    getNode(key);
    return true;
  }

  // Unlinks a direct child without deleting it, so the caller becomes its owner. leaf_name is one
  // key part, not a dotted key; null means no child has that name.
  Properties* Properties::removeNode(const char* leaf_name)
  {
    for (std::vector<Properties*>::iterator it = leaf.begin(); it != leaf.end(); ++it)
      {
        if ((*it)->name == leaf_name)
          {
            // The node keeps its root, as the real one does: deleting it
            // later looks for its name among the root's children again.
            Properties* prop = *it;
            leaf.erase(it);
            return prop;
          }
      }
    return 0;
  }

  Properties* Properties::hasKey(const char* key) const
  {
    for (std::vector<Properties*>::size_type i = 0; i < leaf.size(); ++i)
      {
        if (leaf[i]->name == key) { return leaf[i]; }
      }
    return 0;
  }

  void Properties::clear(void)
  {
    while (!leaf.empty())
      {
        Properties* child = leaf.back();
        leaf.pop_back();
        // With root cleared, the child's destructor does not call removeNode() on this list while
        // it is being emptied.
        child->root = 0;
        delete child;
      }
  }

  // Merges the leaves of prop into this tree. getProperty() falls back to defaults, so a default
  // in prop arrives here as a value, while the defaults here stay as they are.
  Properties& Properties::operator<<(const Properties& prop)
  {
    std::vector<std::string> keys(prop.propertyNames());
    for (std::vector<std::string>::size_type i = 0; i < keys.size(); ++i)
      {
        setProperty(keys[i], prop.getProperty(keys[i]));
      }
    return *this;
  }

  // Splits at each delim not preceded by a backslash and keeps that backslash: a.b\.c gives a and
  // b\.c. Neighbouring delimiters give an empty part; an empty str adds nothing to value.
  void Properties::split(const std::string& str, const char delim,
                         std::vector<std::string>& value)
  {
    if (str.empty()) { return; }
    std::string::size_type begin = 0;
    for (std::string::size_type i = 0; i < str.size(); ++i)
      {
        if (str[i] == delim && !(i > 0 && str[i - 1] == '\\'))
          {
            value.push_back(str.substr(begin, i - begin));
            begin = i + 1;
          }
      }
    value.push_back(str.substr(begin));
  }

  // The first unescaped ':' or '=' wins, even after a blank: "a b: c" gives key "a b". Only a line
  // without either is cut at its first blank, and one without a blank becomes a key with an empty
  // value. Blanks round the parts are left for the caller to strip.
  void Properties::splitKeyValue(const std::string& str, std::string& key,
                                 std::string& value)
  {
    std::string::size_type length = str.size();
    for (std::string::size_type i = 0; i < length; ++i)
      {
        if ((str[i] == ':' || str[i] == '=') && !(i > 0 && str[i - 1] == '\\'))
          {
            key = str.substr(0, i);
            value = str.substr(i + 1);
            return;
          }
      }
    for (std::string::size_type i = 0; i < length; ++i)
      {
        if ((str[i] == ' ' || str[i] == '\t') && !(i > 0 && str[i - 1] == '\\'))
          {
            key = str.substr(0, i);
            value = str.substr(i + 1);
            return;
          }
      }
    key = str;
    value = "";
  }

  // Follows keys from index downwards and gives up at the first missing part. keys must hold at
  // least one entry, since keys[index] is read before any size check.
  Properties* Properties::_getNode(std::vector<std::string>& keys,
                                   std::vector<Properties*>::size_type index,
                                   const Properties* curr)
  {
    Properties* next = curr->hasKey(keys[index].c_str());
    if (next == 0) { return 0; }
    if (index < keys.size() - 1) { return _getNode(keys, index + 1, next); }
    return next;
  }

  void Properties::_propertyNames(std::vector<std::string>& names,
                                  std::string curr_name, const Properties* curr)
  {
    // A node without children ends the path and is the only kind listed: a.b and a.c yield those
    // two names, but not a.
    if (curr->leaf.empty())
      {
        names.push_back(curr_name);
        return;
      }
    for (std::vector<Properties*>::size_type i = 0; i < curr->leaf.size(); ++i)
      {
        _propertyNames(names, curr_name + "." + curr->leaf[i]->name, curr->leaf[i]);
      }
  }

  void Properties::_store(std::ostream& out, std::string curr_name, Properties* curr)
  {
    for (std::vector<Properties*>::size_type i = 0; i < curr->leaf.size(); ++i)
      {
        Properties* child = curr->leaf[i];
        std::string next_name(curr_name.empty() ? child->name
                                                : curr_name + "." + child->name);
        if (child->leaf.empty())
          {
            // A default is written like a value, so after store() and load() it comes back as a
            // value. escape() turns line breaks into \n, which keeps the entry on one line.
            const std::string& v = child->value.empty() ? child->default_value
                                                        : child->value;
            out << next_name << ": " << escape(v) << std::endl;
          }
        else
          {
            _store(out, next_name, child);
          }
      }
  }

  // index is the depth: the top node has 0 and prints no name of its own. Line breaks go between
  // siblings, not after the last, so the caller has to end the output.
  std::ostream& Properties::_dump(std::ostream& out, const Properties& curr, int index)
  {
    if (index != 0) { out << indent(index) << "- " << curr.name; }
    if (curr.leaf.empty())
      {
        if (curr.value.empty()) { out << ": " << curr.default_value; }
        else { out << ": " << curr.value; }
        return out;
      }
    if (index != 0) { out << std::endl; }
    for (std::vector<Properties*>::size_type i = 0; i < curr.leaf.size(); ++i)
      {
        _dump(out, *curr.leaf[i], index + 1);
        if (i != curr.leaf.size() - 1) { out << std::endl; }
      }
    return out;
  }

  std::string Properties::indent(int index)
  {
    std::string space;
    // The first level gets no indent and each deeper one two blanks, so index 3 gives four.
    for (int i = 0; i < index - 1; ++i) { space += "  "; }
    return space;
  }

  std::ostream& operator<<(std::ostream& lhs, const Properties& rhs)
  {
    return Properties::_dump(lhs, rhs, 0);
  }
}
