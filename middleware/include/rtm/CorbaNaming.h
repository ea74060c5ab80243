// Client of a CORBA naming service reached as corbaloc::<server>/NameService,
// with text names such as "host.host_cxt/Comp0.rtc".
#ifndef RTC_CORBANAMING_H
#define RTC_CORBANAMING_H

#include <string>
#include <vector>

#include <rtm/RTC.h>
#include <omniORB4/Naming.hh>

namespace RTC
{
  class CorbaNaming
  {
  public:
    // Takes the reference over without duplicating it; init() must follow.
    CorbaNaming(CORBA::ORB_ptr orb);
    // Resolves and narrows the root context at once; every failure,
    // an unreachable server included, is thrown as std::bad_alloc.
    CorbaNaming(CORBA::ORB_ptr orb, const char* name_server);
    virtual ~CorbaNaming(void);

    // As the two-argument constructor, but CORBA exceptions pass through and
    // std::bad_alloc means a nil root.
    void init(const char* name_server);
    // false if the root context does not exist or cannot be reached.
    bool isAlive();

    typedef CORBA::SystemException SystemException;
    typedef CosNaming::NamingContext::NotFound NotFound;
    typedef CosNaming::NamingContext::CannotProceed CannotProceed;
    typedef CosNaming::NamingContext::InvalidName InvalidName;
    typedef CosNaming::NamingContext::AlreadyBound AlreadyBound;
    typedef CosNaming::NamingContext::NotEmpty NotEmpty;
    typedef CosNaming::NamingContextExt::InvalidAddress InvalidAddress;
    typedef std::vector<CORBA::Object_ptr> ObjectList;

    // With force, missing intermediate contexts are created (bind_new_context,
    // or resolve when already bound). bind raises AlreadyBound for an existing
    // name; rebind replaces it. The *Context forms bind the context as an
    // object, with bind / rebind.
    void bind(const CosNaming::Name& name, CORBA::Object_ptr obj, const bool force = 1);
    void bindByString(const char* string_name, CORBA::Object_ptr obj, const bool force = 1);
    void bindRecursive(CosNaming::NamingContext_ptr context,
                       const CosNaming::Name& name, CORBA::Object_ptr obj);
    void rebind(const CosNaming::Name& name, CORBA::Object_ptr obj, const bool force = 1);
    void rebindByString(const char* string_name, CORBA::Object_ptr obj, const bool force = 1);
    void rebindRecursive(CosNaming::NamingContext_ptr context,
                         const CosNaming::Name& name, CORBA::Object_ptr obj);
    void bindContext(const CosNaming::Name& name, CosNaming::NamingContext_ptr name_cxt,
                     const bool force = 1);
    void bindContext(const char* string_name, CosNaming::NamingContext_ptr name_cxt,
                     const bool force = 1);
    void rebindContext(const CosNaming::Name& name, CosNaming::NamingContext_ptr name_cxt,
                       const bool force = 1);
    void rebindContext(const char* string_name, CosNaming::NamingContext_ptr name_cxt,
                       const bool force = 1);

    // New references (the caller releases them). NotFound for an unbound
    // name, InvalidName for NULL or "".
    CORBA::Object_ptr resolve(const CosNaming::Name& name);
    CORBA::Object_ptr resolve(const char* string_name);

    void unbind(const CosNaming::Name& name);
    void unbind(const char* string_name);

    CosNaming::NamingContext_ptr newContext();
    // The new context, or nil when missing intermediate contexts were made
    // on the way (force).
    CosNaming::NamingContext_ptr bindNewContext(const CosNaming::Name& name, bool force = true);
    CosNaming::NamingContext_ptr bindNewContext(const char* string_name, bool force = true);
    void destroy(CosNaming::NamingContext_ptr context);

    void list(CosNaming::NamingContext_ptr name_cxt, CORBA::ULong how_many,
              CosNaming::BindingList_var& bl, CosNaming::BindingIterator_var& bi);

    // "id.kind/id.kind" with '/', '.' and '\' escaped by '\'; InvalidName if empty.
    char* toString(const CosNaming::Name& name);
    // Splits at '/': one leading '/' is skipped, empty parts are dropped, a
    // trailing '/' gives a last empty part, "\/" does not split (the '\' stays).
    // id and kind are split at the last '.'. InvalidName for NULL or "".
    CosNaming::Name toName(const char* string_name);

    // Intermediate step of a forced bind: a new context bound as name in
    // context as a plain object (not as a context), or what is already
    // bound there.
    CosNaming::NamingContext_ptr bindOrResolveContext(CosNaming::NamingContext_ptr context,
                                                      const CosNaming::Name& name);

    // "corbaloc::<server>/NameService".
    const char* getNameServer();
    // Not duplicated.
    CosNaming::NamingContext_ptr getRootContext();
    // Whether name is bound to a naming context; the exceptions of
    // resolve() pass through (NotFound for an unbound name).
    bool isNamingContext(const CosNaming::Name& name);
    // Components begin..end (end < 0: up to the last).
    CosNaming::Name subName(const CosNaming::Name& name, CORBA::Long begin,
                            CORBA::Long end = -1);

  protected:
    static unsigned int split(const std::string& input, const std::string& delimiter,
                              std::vector<std::string>& results);

    CORBA::ORB_var m_varORB;
    std::string m_nameServer;
    CosNaming::NamingContextExt_var m_rootContext;

  private:
    // replace: rebind rather than bind.
    void bindAny(bool replace, const CosNaming::Name& name, CORBA::Object_ptr obj,
                 bool force);
    void bindWalk(bool replace, CosNaming::NamingContext_ptr context,
                  const CosNaming::Name& name, CORBA::Object_ptr obj);
    static void bindOne(bool replace, CosNaming::NamingContext_ptr context,
                        const CosNaming::Name& name, CORBA::Object_ptr obj);
    CosNaming::NamingContext_ptr newOrResolvedContext(CosNaming::NamingContext_ptr context,
                                                      const CosNaming::Name& name);
  };
}

#endif // RTC_CORBANAMING_H
