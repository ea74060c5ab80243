// Tree of string properties with values and default values. A key's
// dot-separated segments ("a.b.c"; "\." does not separate) name the nodes.
#ifndef COIL_PROPERTIES_H
#define COIL_PROPERTIES_H

#include <climits>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

namespace coil
{
  class Properties
  {
  public:
    Properties(const char* key = "", const char* value = "");
    Properties(std::map<std::string, std::string>& defaults);
    // Pairs key, value read as default values, up to the first empty key "";
    // the array must end with "" at a key position.
    Properties(const char* defaults[], long num = LONG_MAX);
    // Copies leaves only, keeping values and defaults apart.
    Properties(const Properties& prop);
    Properties& operator=(const Properties& prop);
    virtual ~Properties(void);

    inline const char* getName(void) const { return name.c_str(); }
    inline const char* getValue(void) const { return value.c_str(); }
    inline const char* getDefaultValue(void) const { return default_value.c_str(); }
    inline const std::vector<Properties*>& getLeaf(void) const { return leaf; }
    inline const Properties* getRoot(void) const { return root; }

    // The value if not empty, else the default; "" for a missing key.
    const std::string& getProperty(const std::string& key) const;
    // As above, but def when that is empty.
    const std::string& getProperty(const std::string& key, const std::string& def) const;
    const std::string& getDefault(const std::string& key) const;

    // Returns the previous value.
    std::string setProperty(const std::string& key, const std::string& value);
    std::string setDefault(const std::string& key, const std::string& value);
    void setDefaults(const char* defaults[], long num = LONG_MAX);

    const std::string& operator[](const std::string& key) const;
    // Creates the key and stores its effective value as its value.
    std::string& operator[](const std::string& key);

    // Lines "key: value", "key = value" or "key value"; '#'/'!' comments;
    // a trailing '\' continues the line.
    void load(std::istream& inStream);
    void store(std::ostream& out, const std::string& header);
    void list(std::ostream& out);

    // Full names and number of the leaves (nodes without children).
    std::vector<std::string> propertyNames(void) const;
    int size(void) const;

    Properties* findNode(const std::string& key) const;
    // Creates the node if missing; "" is this node.
    Properties& getNode(const std::string& key);
    // false if the node exists already.
    bool createNode(const std::string& key);
    // Detaches the direct child and hands it to the caller; NULL if absent.
    // The child still names this node as its root.
    Properties* removeNode(const char* leaf_name);
    // The direct child of that name, or NULL.
    Properties* hasKey(const char* key) const;
    void clear(void);

    // Writes the effective values of prop's leaves into this tree.
    Properties& operator<<(const Properties& prop);

    friend std::ostream& operator<<(std::ostream& lhs, const Properties& rhs);

  protected:
    static void split(const std::string& str, const char delim,
                      std::vector<std::string>& value);
    static void splitKeyValue(const std::string& str, std::string& key,
                              std::string& value);
    static Properties* _getNode(std::vector<std::string>& keys,
                                std::vector<Properties*>::size_type index,
                                const Properties* curr);
    static void _propertyNames(std::vector<std::string>& names,
                               std::string curr_name, const Properties* curr);
    static void _store(std::ostream& out, std::string curr_name, Properties* curr);
    static std::ostream& _dump(std::ostream& out, const Properties& curr, int index);
    static std::string indent(int index);

  private:
    // The leaves of prop, with their values and defaults (copies keep both).
    void copyLeaves(const Properties& prop);
    std::string name;
    std::string value;
    std::string default_value;
    Properties* root;
    std::vector<Properties*> leaf;
    const std::string m_empty;
  };
}

#endif // COIL_PROPERTIES_H
