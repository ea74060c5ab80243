/*
 * Client for a CORBA naming service: it connects to the service's root context, then binds,
 * resolves, lists and removes names given as CosNaming::Name or as strings. init() has to succeed
 * before calls that go through the root context. The string overloads convert with toName() and
 * pass on to the Name overloads. Binds and rebinds meet in bindAny(), which tries the whole name
 * in one call and, if forced, falls back to bindWalk(), which takes the name one component at a
 * time and makes absent contexts. Naming errors that the forced paths do not handle reach the
 * caller as exceptions.
 */
#include <rtm/RTC.h>
#include <rtm/CorbaNaming.h>

#include <cstring>
#include <new>

namespace RTC
{
  CorbaNaming::CorbaNaming(CORBA::ORB_ptr orb)
    : m_varORB(orb), m_nameServer(""),
      m_rootContext(CosNaming::NamingContextExt::_nil())
  {
  }

  CorbaNaming::CorbaNaming(CORBA::ORB_ptr orb, const char* name_server)
    : m_varORB(CORBA::ORB::_duplicate(orb)), m_nameServer(""),
      m_rootContext(CosNaming::NamingContextExt::_nil())
  {
    try
      {
        init(name_server);
      }
    catch (...)
      {
        // Whatever init() throws, CORBA exceptions included, leaves the constructor as
        // std::bad_alloc; a direct caller of init() sees the original exception.
        throw std::bad_alloc();
      }
  }

  CorbaNaming::~CorbaNaming(void)
  {
  }

  // Expects the address part alone: "localhost:2809" becomes
  // "corbaloc::localhost:2809/NameService". m_nameServer is set before the lookup, so it holds the
  // new URL even if the lookup throws.
  void CorbaNaming::init(const char* name_server)
  {
    m_nameServer = "corbaloc::";
    m_nameServer += name_server;
    m_nameServer += "/NameService";
    CORBA::Object_var obj = m_varORB->string_to_object(m_nameServer.c_str());
    m_rootContext = CosNaming::NamingContextExt::_narrow(obj);
    // _narrow() gives nil for a nil object or one that is no NamingContextExt. The root context is
    // then nil and isAlive() returns false.
    if (CORBA::is_nil(m_rootContext)) { throw std::bad_alloc(); }
  }

  // _non_existent() is a remote call, so this can block on the network; an exception from it, as
  // for an unreachable server, counts as not alive.
  bool CorbaNaming::isAlive()
  {
    if (CORBA::is_nil(m_rootContext)) { return false; }
    try
      {
        return !m_rootContext->_non_existent();
      }
    catch (...)
      {
        return false;
      }
  }

  // Decides what happens to a name already bound: rebind() overwrites the binding, bind() throws
  // AlreadyBound.
  void CorbaNaming::bindOne(bool replace, CosNaming::NamingContext_ptr context,
                            const CosNaming::Name& name, CORBA::Object_ptr obj)
  {
    if (replace) { context->rebind(name, obj); }
    else { context->bind(name, obj); }
  }

  void CorbaNaming::bindAny(bool replace, const CosNaming::Name& name,
                            CORBA::Object_ptr obj, bool force)
  {
    try
      {
        bindOne(replace, m_rootContext, name, obj);
      }
    catch (NotFound&)
      {
        if (!force) { throw; }
        // NotFound does not say here how far to trust the path, so the walk starts again at the
        // root and reuses the contexts that exist.
        bindWalk(replace, m_rootContext, name, obj);
      }
    catch (CannotProceed& e)
      {
        if (!force) { throw; }
        // The service resolved part of the name: e.cxt is the context it reached and
        // e.rest_of_name what remains, so the walk goes on from there. Both belong to e, which
        // lives until this handler ends.
        bindWalk(replace, e.cxt, e.rest_of_name, obj);
      }
  }

  // Every component but the last is a context to enter or make; the last is bound to obj. For
  // a/b/c the loop handles a and b, and c is bound in b. A name of one component skips the loop
  // and is bound in context directly.
  void CorbaNaming::bindWalk(bool replace, CosNaming::NamingContext_ptr context,
                             const CosNaming::Name& name, CORBA::Object_ptr obj)
  {
    CORBA::ULong len = name.length();
    if (len == 0) { throw InvalidName(); }
    CosNaming::NamingContext_var cxt = CosNaming::NamingContext::_duplicate(context);
    for (CORBA::ULong i = 0; i + 1 < len; ++i)
      {
        const CosNaming::Name part(subName(name, static_cast<CORBA::Long>(i),
                                           static_cast<CORBA::Long>(i)));
        // replace affects only how an absent context is made; one already bound is entered in both
        // cases, never overwritten. The assignment releases the previous context after the call
        // has used it.
        cxt = replace ? newOrResolvedContext(cxt, part) : bindOrResolveContext(cxt, part);
        // Nil means the component is bound to something that is not a NamingContextExt, so the
        // walk cannot enter it.
        if (CORBA::is_nil(cxt))
          {
            throw CannotProceed(context, subName(name, static_cast<CORBA::Long>(i)));
          }
      }
    bindOne(replace, cxt, subName(name, static_cast<CORBA::Long>(len - 1),
                                  static_cast<CORBA::Long>(len - 1)), obj);
  }

  // As 1.1.2's: the new context is bound as a plain object, so a compound
  // name from above does not resolve through it.
  CosNaming::NamingContext_ptr
  CorbaNaming::bindOrResolveContext(CosNaming::NamingContext_ptr context,
                                    const CosNaming::Name& name)
  {
    CosNaming::NamingContext_var made = newContext();
    try
      {
        context->bind(name, made.in());
        // _retn() passes the reference to the caller; without it made would release it on return.
        return made._retn();
      }
    catch (AlreadyBound&)
      {
        // Resolving a single component and narrowing the result also enters a context bound as a
        // plain object, which is why the walk gets through where a compound name does not.
        CORBA::Object_var obj = context->resolve(name);
        return CosNaming::NamingContextExt::_narrow(obj);
      }
  }

  // The step of a forced rebind: a context bound as a context.
  CosNaming::NamingContext_ptr
  CorbaNaming::newOrResolvedContext(CosNaming::NamingContext_ptr context,
                                    const CosNaming::Name& name)
  {
    try
      {
        return context->bind_new_context(name);
      }
    catch (AlreadyBound&)
      {
        CORBA::Object_var obj = context->resolve(name);
        return CosNaming::NamingContextExt::_narrow(obj);
      }
  }

  // Without force, an absent context in the path makes this throw. With force it is created, but
  // an existing last component still gives AlreadyBound.
  void CorbaNaming::bind(const CosNaming::Name& name, CORBA::Object_ptr obj, const bool force)
  {
    bindAny(false, name, obj, force);
  }

  void CorbaNaming::bindByString(const char* string_name, CORBA::Object_ptr obj,
                                 const bool force)
  {
    bind(toName(string_name), obj, force);
  }

  // Walks from context at once, without first trying the whole name as bindAny() does.
  void CorbaNaming::bindRecursive(CosNaming::NamingContext_ptr context,
                                  const CosNaming::Name& name, CORBA::Object_ptr obj)
  {
    bindWalk(false, context, name, obj);
  }

  void CorbaNaming::rebind(const CosNaming::Name& name, CORBA::Object_ptr obj,
                           const bool force)
  {
    bindAny(true, name, obj, force);
  }

  void CorbaNaming::rebindByString(const char* string_name, CORBA::Object_ptr obj,
                                   const bool force)
  {
    rebind(toName(string_name), obj, force);
  }

  void CorbaNaming::rebindRecursive(CosNaming::NamingContext_ptr context,
                                    const CosNaming::Name& name, CORBA::Object_ptr obj)
  {
    bindWalk(true, context, name, obj);
  }

  // A context given is bound as an object (a plain bind), as the real client
  // does: a compound name does not resolve through such a binding.
  void CorbaNaming::bindContext(const CosNaming::Name& name,
                                CosNaming::NamingContext_ptr name_cxt, const bool force)
  {
    bind(name, name_cxt, force);
  }

  void CorbaNaming::bindContext(const char* string_name,
                                CosNaming::NamingContext_ptr name_cxt, const bool force)
  {
    bindContext(toName(string_name), name_cxt, force);
  }

  void CorbaNaming::rebindContext(const CosNaming::Name& name,
                                  CosNaming::NamingContext_ptr name_cxt, const bool force)
  {
    rebind(name, name_cxt, force);
  }

  void CorbaNaming::rebindContext(const char* string_name,
                                  CosNaming::NamingContext_ptr name_cxt, const bool force)
  {
    rebindContext(toName(string_name), name_cxt, force);
  }

  // The caller owns the returned reference and has to release it, for instance by holding it in a
  // _var as isNamingContext() does.
  CORBA::Object_ptr CorbaNaming::resolve(const CosNaming::Name& name)
  {
    return m_rootContext->resolve(name);
  }

  CORBA::Object_ptr CorbaNaming::resolve(const char* string_name)
  {
    return resolve(toName(string_name));
  }

  void CorbaNaming::unbind(const CosNaming::Name& name)
  {
    m_rootContext->unbind(name);
  }

  void CorbaNaming::unbind(const char* string_name)
  {
    unbind(toName(string_name));
  }

  // The new context has no name yet; it can be reached only through the returned reference until
  // someone binds it.
  CosNaming::NamingContext_ptr CorbaNaming::newContext()
  {
    return m_rootContext->new_context();
  }

  // Only a context bound in one step is returned: when intermediate contexts
  // had to be made, the new one is bound as an object and nil comes back.
  CosNaming::NamingContext_ptr CorbaNaming::bindNewContext(const CosNaming::Name& name,
                                                           bool force)
  {
    try
      {
        return m_rootContext->bind_new_context(name);
      }
    catch (NotFound&)
      {
        if (!force) { throw; }
        CosNaming::NamingContext_var cxt = newContext();
        // The binding keeps its own reference, so cxt may release this one at the end of the
        // block. bindRecursive() does not replace, so a last component already bound throws
        // AlreadyBound.
        bindRecursive(m_rootContext, name, cxt);
      }
    catch (CannotProceed& e)
      {
        if (!force) { throw; }
        CosNaming::NamingContext_var cxt = newContext();
        bindRecursive(e.cxt, e.rest_of_name, cxt);
      }
    return CosNaming::NamingContext::_nil();
  }

  CosNaming::NamingContext_ptr CorbaNaming::bindNewContext(const char* string_name,
                                                           bool force)
  {
    return bindNewContext(toName(string_name), force);
  }

  void CorbaNaming::destroy(CosNaming::NamingContext_ptr context)
  {
    context->destroy();
  }

  // bl receives at most how_many bindings; further ones are read through bi. out() releases what
  // the two held before.
  void CorbaNaming::list(CosNaming::NamingContext_ptr name_cxt, CORBA::ULong how_many,
                         CosNaming::BindingList_var& bl, CosNaming::BindingIterator_var& bi)
  {
    name_cxt->list(how_many, bl.out(), bi.out());
  }

  namespace
  {
    // Puts a backslash before the characters that have a meaning in a string name: v1.0 becomes
    // v1\.0. text must not be null.
    void appendEscaped(std::string& out, const char* text)
    {
      for (; *text != '\0'; ++text)
        {
          if (*text == '/' || *text == '.' || *text == '\\') { out += '\\'; }
          out += *text;
        }
    }
  }

  char* CorbaNaming::toString(const CosNaming::Name& name)
  {
    if (name.length() == 0) { throw InvalidName(); }
    std::string text;
    for (CORBA::ULong i = 0; i < name.length(); ++i)
      {
        const char* id = name[i].id;
        const char* kind = name[i].kind;
        appendEscaped(text, id);
        // The dot is left out only for a component with an id and no kind. Id a with kind b,
        // followed by id c, gives a.b/c; a component with both empty gives a lone dot.
        if (id[0] == '\0' || kind[0] != '\0') { text += '.'; }
        appendEscaped(text, kind);
        if (i + 1 < name.length()) { text += '/'; }
      }
    // The caller owns the copy and frees it with CORBA::string_free().
    return CORBA::string_dup(text.c_str());
  }

  CosNaming::Name CorbaNaming::toName(const char* string_name)
  {
    if (string_name == 0 || std::strlen(string_name) == 0) { throw InvalidName(); }
    std::vector<std::string> parts;
    CORBA::ULong count = split(string_name, "/", parts);
    if (count == 0) { throw InvalidName(); }
    CosNaming::Name name;
    name.length(count);
    for (CORBA::ULong i = 0; i < count; ++i)
      {
        // The last dot separates id and kind, so a.b.c gives id a.b and kind c.
        std::string::size_type pos = parts[i].find_last_of('.');
        if (pos != std::string::npos)
          {
            name[i].id = CORBA::string_dup(parts[i].substr(0, pos).c_str());
            name[i].kind = CORBA::string_dup(parts[i].substr(pos + 1).c_str());
          }
        else
          {
            name[i].id = CORBA::string_dup(parts[i].c_str());
            name[i].kind = CORBA::string_dup("");
          }
      }
    return name;
  }

  // Appends to results and returns its total size, so pass an empty vector to get the count for
  // this input; delimiter must not be empty. One leading delimiter and empty pieces in the middle
  // are dropped, but the rest after the last delimiter is added even if empty: a//b/ gives a, b
  // and an empty piece.
  unsigned int CorbaNaming::split(const std::string& input, const std::string& delimiter,
                                  std::vector<std::string>& results)
  {
    std::string::size_type dsize = delimiter.size();
    std::string::size_type begin = 0;
    if (input.compare(0, dsize, delimiter) == 0) { begin = dsize; }
    std::string::size_type piece = begin;
    while (true)
      {
        std::string::size_type found = input.find(delimiter, begin);
        if (found == std::string::npos)
          {
            results.push_back(input.substr(piece));
            break;
          }
        if (found > 0 && input[found - 1] == '\\')
          {
            // Only the search position moves past an escaped delimiter; piece stays, so the text
            // on both sides remains one piece, backslash included.
            begin = found + dsize;
            continue;
          }
        if (found > piece) { results.push_back(input.substr(piece, found - piece)); }
        begin = found + dsize;
        piece = begin;
      }
    return static_cast<unsigned int>(results.size());
  }

  // Returns the full URL built by init(), or an empty string before it. The pointer is valid until
  // init() runs again or the object is destroyed.
  const char* CorbaNaming::getNameServer()
  {
    return m_nameServer.c_str();
  }

  CosNaming::NamingContext_ptr CorbaNaming::getRootContext()
  {
    return m_rootContext;
  }

  // A name that does not resolve throws instead of returning false.
  bool CorbaNaming::isNamingContext(const CosNaming::Name& name)
  {
    CORBA::Object_var obj = resolve(name);
    CosNaming::NamingContext_var nc = CosNaming::NamingContext::_narrow(obj);
    return !CORBA::is_nil(nc);
  }

  // Both ends are inclusive and a negative end means the last component: with four components, 1
  // and 2 give two, 1 and -1 give three. An empty range gives an empty name. end is not checked
  // against the length, so the caller must keep it in range.
  CosNaming::Name CorbaNaming::subName(const CosNaming::Name& name, CORBA::Long begin,
                                       CORBA::Long end)
  {
    if (end < 0) { end = static_cast<CORBA::Long>(name.length()) - 1; }
    CosNaming::Name sub;
    if (begin < 0 || end < begin) { return sub; }
    CORBA::ULong count = static_cast<CORBA::ULong>(end - begin + 1);
    sub.length(count);
    for (CORBA::ULong i = 0; i < count; ++i)
      {
        sub[i] = name[static_cast<CORBA::ULong>(begin) + i];
      }
    return sub;
  }
}
