/*
 * Holds the stateless helpers behind the ports: searches in CORBA sequences, conversion of
 * name/value lists to coil properties, and parsing of the settings found there. A connector's list
 * is flattened to its string entries, laid over the port's own properties, and the merged result
 * can then be read for buffer settings. Searches return -1 when nothing matches, and settings that
 * are absent or unreadable mostly leave a default in force.
 */
#include <rtm/RTC.h>
#include <rtm/PortUtil.h>
#include <rtm/CdrBuffer.h>
#include <rtm/DataPortStatus.h>
#include <rtm/RingBuffer.h>
#include <coil/stringutil.h>

#include <cctype>
#include <cstdio>

namespace quillon
{
  // References are compared with _is_equivalent(), as two references to one port need not be the
  // same pointer. Nil entries in the list are skipped, and a nil port matches nothing.
  CORBA::Long findPort(const RTC::PortServiceList& ports, RTC::PortService_ptr port)
  {
    if (CORBA::is_nil(port))
      {
        return -1;
      }
    for (CORBA::ULong i(0); i < ports.length(); ++i)
      {
        if (!CORBA::is_nil(ports[i]) && port->_is_equivalent(ports[i]))
          {
            return static_cast<CORBA::Long>(i);
          }
      }
    return -1;
  }

  CORBA::Long findConnector(const RTC::ConnectorProfileList& profiles, const char* id)
  {
    // A null id is treated as empty, because building a std::string from null is undefined.
    std::string wanted(id == 0 ? "" : id);
    for (CORBA::ULong i(0); i < profiles.length(); ++i)
      {
        if (wanted == profiles[i].connector_id.in())
          {
            return static_cast<CORBA::Long>(i);
          }
      }
    return -1;
  }

  // No search for an existing name is made, so appending a name twice leaves two entries, of which
  // findName() returns the older.
  void appendString(SDOPackage::NVList& list, const char* name, const char* value)
  {
    CORBA::ULong len(list.length());
    list.length(len + 1);
    list[len].name = CORBA::string_dup(name);
    list[len].value <<= value;
  }

  void addDefaultCdrEndian(SDOPackage::NVList& list)
  {
    // An entry already present is kept, whatever its value. The default lists little first, and
    // parseCdrEndian() goes by the first name.
    if (findName(list, "dataport.serializer.cdr.endian") < 0)
      {
        appendString(list, "dataport.serializer.cdr.endian", "little,big");
      }
  }

  RTC::DataPortStatus::Enum toPortStatus(RTC::BufferStatus::Enum status)
  {
    switch (status)
      {
      case RTC::BufferStatus::BUFFER_OK:
        return RTC::DataPortStatus::PORT_OK;
      case RTC::BufferStatus::BUFFER_FULL:
        return RTC::DataPortStatus::BUFFER_FULL;
      case RTC::BufferStatus::TIMEOUT:
        return RTC::DataPortStatus::BUFFER_TIMEOUT;
      case RTC::BufferStatus::BUFFER_ERROR:
      case RTC::BufferStatus::PRECONDITION_NOT_MET:
        return RTC::DataPortStatus::PORT_ERROR;
      default:
        return RTC::DataPortStatus::UNKNOWN_ERROR;
      }
  }

  CORBA::Long findName(const SDOPackage::NVList& list, const char* name)
  {
    std::string wanted(name);
    for (CORBA::ULong i(0); i < list.length(); ++i)
      {
        if (wanted == list[i].name.in())
          {
            return static_cast<CORBA::Long>(i);
          }
      }
    return -1;
  }

  bool findString(const SDOPackage::NVList& list, const char* name, std::string& value)
  {
    CORBA::Long index(findName(list, name));
    if (index < 0)
      {
        return false;
      }
    // The extracted text still belongs to the Any, so it is copied into value. If the name is
    // missing or its value is not a string, value keeps its old content.
    const char* text(0);
    if (!(list[index].value >>= text))
      {
        return false;
      }
    value = text;
    return true;
  }

  // Entries that are not strings, such as object references, are left out. When a name occurs
  // twice the later value wins, whereas findString() takes the earlier one.
  coil::Properties stringProperties(const SDOPackage::NVList& list)
  {
    coil::Properties prop;
    for (CORBA::ULong i(0); i < list.length(); ++i)
      {
        const char* text(0);
        if (list[i].value >>= text)
          {
            prop.setProperty(list[i].name.in(), text);
          }
      }
    return prop;
  }

  // Three layers are merged, each overriding the one before: the port's properties, the
  // connector's "dataport" node, then the node for this side. For side "outport", a port
  // buffer.length of 8, dataport.buffer.length of 16 and dataport.outport.buffer.length of 4 give
  // 4.
  coil::Properties connectorProperties(const coil::Properties& portProperties,
                                       const SDOPackage::NVList& connectorProperties,
                                       const char* side)
  {
    coil::Properties result(portProperties);
    coil::Properties connector(stringProperties(connectorProperties));
    const coil::Properties* dataport(connector.findNode("dataport"));
    if (dataport != 0)
      {
        result << *dataport;
      }
    const coil::Properties* sided(connector.findNode(std::string("dataport.") + side));
    if (sided != 0)
      {
        result << *sided;
      }
    return result;
  }

  std::string normalized(const std::string& text)
  {
    std::string::size_type begin(text.find_first_not_of(" \t"));
    if (begin == std::string::npos)
      {
        return std::string();
      }
    std::string::size_type end(text.find_last_not_of(" \t"));
    std::string out(text.substr(begin, end - begin + 1));
    for (size_t i(0); i < out.size(); ++i)
      {
        // The cast to unsigned char is needed because tolower() is undefined for negative values,
        // which a plain char can hold.
        out[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(out[i])));
      }
    return out;
  }

  std::string formatUUID(unsigned long long hi, unsigned long long lo)
  {
    hi = (hi & 0xffffffffffff0fffULL) | 0x0000000000004000ULL;   // version 4
    lo = (lo & 0x3fffffffffffffffULL) | 0x8000000000000000ULL;   // RFC 4122 variant
    // The text has 36 characters plus the terminator. With hi and lo both 0 it reads
    // 00000000-0000-4000-8000-000000000000.
    char text[37];
    std::snprintf(text, sizeof(text), "%08llx-%04llx-%04llx-%04llx-%012llx",
                  hi >> 32, (hi >> 16) & 0xffffULL, hi & 0xffffULL,
                  lo >> 48, lo & 0xffffffffffffULL);
    return std::string(text);
  }

  // Only the name before the first comma counts, so "big,little" means big. Empty text means
  // little. An unknown name returns false and leaves littleEndian untouched.
  bool parseCdrEndian(const std::string& value, bool& littleEndian)
  {
    std::string first(value.substr(0, value.find(',')));
    first = normalized(first);
    if (first.empty() || first == "little")
      {
        littleEndian = true;
        return true;
      }
    if (first == "big")
      {
        littleEndian = false;
        return true;
      }
    return false;
  }

  namespace
  {
    // Zero and negative numbers are refused along with missing or unreadable text, since a
    // negative value cast to size_t would become huge. Use length only when this returns true.
    bool namedLength(const coil::Properties& bufferNode, long& length)
    {
      const std::string& text(bufferNode.getProperty("length"));
      return !text.empty() && coil::stringTo(length, text.c_str()) && length > 0;
    }
  }

  bool namesBufferLength(const coil::Properties& bufferNode)
  {
    long length(0);
    return namedLength(bufferNode, length);
  }

  RTC::RingBufferConfig bufferConfigOf(const coil::Properties& prop)
  {
    const coil::Properties* node(prop.findNode("buffer"));
    return node != 0 ? parseRingBufferConfig(*node) : RTC::RingBufferConfig();
  }

  // Every setting starts from base and changes only when its text is recognised, so a misspelt
  // policy keeps the base value. Policy names are normalized first: " Overwrite " works like
  // "overwrite".
  RTC::RingBufferConfig parseRingBufferConfig(const coil::Properties& bufferNode,
                                              const RTC::RingBufferConfig& base)
  {
    RTC::RingBufferConfig config(base);
    long length(0);
    if (namedLength(bufferNode, length))
      {
        config.length = static_cast<size_t>(length);
      }
    std::string full(normalized(bufferNode.getProperty("write.full_policy")));
    if (full == "overwrite")
      {
        config.fullPolicy = RTC::RingBufferConfig::FULL_OVERWRITE;
      }
    else if (full == "do_nothing")
      {
        config.fullPolicy = RTC::RingBufferConfig::FULL_DO_NOTHING;
      }
    else if (full == "block")
      {
        config.fullPolicy = RTC::RingBufferConfig::FULL_BLOCK;
      }
    std::string empty(normalized(bufferNode.getProperty("read.empty_policy")));
    if (empty == "readback")
      {
        config.emptyPolicy = RTC::RingBufferConfig::EMPTY_READBACK;
      }
    else if (empty == "do_nothing")
      {
        config.emptyPolicy = RTC::RingBufferConfig::EMPTY_DO_NOTHING;
      }
    else if (empty == "block")
      {
        config.emptyPolicy = RTC::RingBufferConfig::EMPTY_BLOCK;
      }
    double timeout(0.0);
    const std::string& writeTimeout(bufferNode.getProperty("write.timeout"));
    if (!writeTimeout.empty() && coil::stringTo(timeout, writeTimeout.c_str()))
      {
        config.writeTimeout = timeout;
      }
    const std::string& readTimeout(bufferNode.getProperty("read.timeout"));
    if (!readTimeout.empty() && coil::stringTo(timeout, readTimeout.c_str()))
      {
        config.readTimeout = timeout;
      }
    return config;
  }
}

namespace RTC
{
  const char* DataPortStatus::toString(Enum status)
  {
    // The table is indexed by the enum value, so its order must follow the enum exactly. The range
    // check below covers numbers cast to the enum that have no name here.
    static const char* const names[] =
      {
        "PORT_OK", "PORT_ERROR", "BUFFER_ERROR", "BUFFER_FULL", "BUFFER_EMPTY",
        "BUFFER_TIMEOUT", "SEND_FULL", "SEND_TIMEOUT", "RECV_EMPTY", "RECV_TIMEOUT",
        "INVALID_ARGS", "PRECONDITION_NOT_MET", "CONNECTION_LOST", "UNKNOWN_ERROR"
      };
    if (status < PORT_OK || status > UNKNOWN_ERROR)
      {
        return "UNKNOWN_ERROR";
      }
    return names[status];
  }
}
