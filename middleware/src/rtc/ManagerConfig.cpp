// Pure parts of the manager: configuration, command line, ORB arguments,
// argument parsing and naming formats.
#include <rtm/RTC.h>
#include <rtm/ManagerConfig.h>
#include <coil/stringutil.h>

#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace quillon
{
  namespace mw
  {
    namespace
    {
      // Merges built-in defaults, a configuration file, system facts and command line options into
      // the manager's properties, and derives ORB arguments and naming strings from properties.
      // parseManagerOptions collects the switches, findConfigFile picks the file, and
      // buildConfiguration layers both over the table below. orbArguments reads the finished
      // properties, so it has to run after buildConfiguration. The functions share no changing
      // state; results come back as return values or through reference parameters.
      const char* const default_config[] = {
        "config.version", "1.1.2",
        "openrtm.name", "OpenRTM-aist-1.1.2",
        "openrtm.version", "1.1.2",
        "manager.instance_name", "manager",
        "manager.name", "manager",
        "manager.naming_formats", "%h.host_cxt/%n.mgr",
        "manager.pid", "",
        "manager.refstring_path", "/var/log/rtcmanager.ref",
        "os.name", "",
        "os.release", "",
        "os.version", "",
        "os.arch", "",
        "os.hostname", "",
        "logger.enable", "YES",
        "logger.file_name", "./rtc%p.log",
        "logger.date_format", "%b %d %H:%M:%S",
        "logger.log_level", "INFO",
        "logger.stream_lock", "NO",
        "logger.master_logger", "",
        "module.conf_path", "",
        "module.load_path", "",
        "naming.enable", "YES",
        "naming.type", "corba",
        "naming.formats", "%h.host_cxt/%n.rtc",
        "naming.update.enable", "YES",
        "naming.update.interval", "10.0",
        "naming.update.rebind", "NO",
        "timer.enable", "YES",
        "timer.tick", "0.1",
        "corba.args", "",
        "corba.endpoint", "",
        "corba.id", "omniORB",
        "corba.nameservers", "localhost",
        "corba.master_manager", "localhost:2810",
        "corba.nameservice.replace_endpoint", "NO",
        "corba.update_master_manager.enable", "YES",
        "corba.update_master_manager.interval", "10.0",
        "exec_cxt.periodic.type", "PeriodicExecutionContext",
        "exec_cxt.periodic.rate", "1000",
        "exec_cxt.evdriven.type", "EventDrivenExecutionContext",
        "manager.modules.load_path", "./",
        "manager.modules.abs_path_allowed", "YES",
        "manager.modules.C++.suffixes", "so",
        "manager.is_master", "NO",
        "manager.corba_servant", "YES",
        "manager.shutdown_on_nortcs", "YES",
        "manager.shutdown_auto", "YES",
        "manager.auto_shutdown_duration", "10.0",
        "manager.command", "rtcd",
        "manager.supported_languages", "C++, Python, Java",
        "", ""
      };

      bool fileExists(const std::string& path)
      {
        if (path.empty()) { return false; }
        struct stat st;
        return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
      }

      // Applies a getopt option with its argument (NULL for flags).
      void applyOption(ManagerOptions& options, char opt, const char* arg)
      {
        // Flags come with a null arg, so just the cases for f, o and p may read it. The parser
        // also accepts l with an argument, which ends in the default case and is ignored.
        switch (opt)
          {
          case 'f':
            options.configFile = arg;
            break;
          case 'o':
            {
              std::string text(arg);
              // Splitting at the first colon lets the value hold colons itself:
              // corba.master_manager:localhost:2810 yields the value localhost:2810. Text without
              // a colon is dropped.
              std::string::size_type pos(text.find(':'));
              if (pos != std::string::npos)
                {
                  options.overrides.push_back(std::make_pair(text.substr(0, pos),
                                                             text.substr(pos + 1)));
                }
            }
            break;
          case 'p':
            {
              int port(0);
              // Text that does not convert adds no override. 2810 is stored as :2810 with an empty
              // host, which orbArguments turns into giop:tcp::2810.
              if (coil::stringTo(port, arg))
                {
                  options.overrides.push_back(std::make_pair(std::string("corba.endpoints"),
                                                             ":" + coil::otos(port)));
                }
            }
            break;
          case 'd':
            options.isMaster = true;
            break;
          case 'a':
            options.overrides.push_back(std::make_pair(std::string("manager.corba_servant"),
                                                       std::string("NO")));
            break;
          default:
            break;
          }
      }
    }

    // Pause between two polls in deactivate_component, in microseconds, equal to ten periods of
    // the context. A rate of 1000 gives 10.0e6 / 1000 = 10000, that is 10 ms. The rate must be
    // greater than zero.
    unsigned int deactivationSleep(double rate)
    {
      return static_cast<unsigned int>(10.0e6 / rate);
    }

    void setDefaultConfiguration(coil::Properties& config)
    {
      // The table alternates keys and values and ends with a pair of empty strings, so new entries
      // belong before that pair. The array is const and must not be written through the cast
      // pointer.
      config.setDefaults(const_cast<const char**>(default_config));
    }

    // Reads the words in getopt style without changing argv. Letters can be clustered, and one
    // that takes an argument uses the rest of its word or else the next word: -adf my.conf applies
    // a and d, then f with my.conf. Unknown letters and a missing last argument are skipped
    // without an error.
    ManagerOptions parseManagerOptions(int argc, char** argv)
    {
      ManagerOptions options;
      const std::string with_arg("flop");
      const std::string flags("ad");
      for (int i(1); i < argc && argv != 0; ++i)
        {
          if (argv[i] == 0) { break; }
          std::string word(argv[i]);
          if (word == "--") { break; }
          if (word.size() < 2 || word[0] != '-') { continue; }
          for (std::string::size_type k(1); k < word.size(); ++k)
            {
              char opt(word[k]);
              if (with_arg.find(opt) != std::string::npos)
                {
                  // The rest of the word is the argument even if it looks like options: -fd names
                  // the file d and does not set isMaster.
                  if (k + 1 < word.size())
                    {
                      applyOption(options, opt, word.c_str() + k + 1);
                    }
                  else if (i + 1 < argc && argv[i + 1] != 0)
                    {
                      // Advancing i consumes the next word, so the outer loop does not read it as
                      // options even if it begins with a dash.
                      applyOption(options, opt, argv[++i]);
                    }
                  break;
                }
              if (flags.find(opt) != std::string::npos)
                {
                  applyOption(options, opt, 0);
                }
            }
        }
      return options;
    }

    // Returns the first candidate that is an existing regular file. A missing -f path is no error,
    // the search just moves on to the environment value and the fixed places. An empty result
    // makes buildConfiguration skip loading.
    std::string findConfigFile(const std::string& optionFile, const char* envFile)
    {
      std::vector<std::string> candidates;
      candidates.push_back(optionFile);
      candidates.push_back(envFile == 0 ? std::string() : std::string(envFile));
      candidates.push_back("./rtc.conf");
      candidates.push_back("/etc/rtc.conf");
      candidates.push_back("/etc/rtc/rtc.conf");
      candidates.push_back("/usr/local/etc/rtc.conf");
      candidates.push_back("/usr/local/etc/rtc/rtc.conf");
      for (const std::string& path : candidates)
        {
          if (fileExists(path)) { return path; }
        }
      return std::string();
    }

    // Later steps overwrite earlier ones, so their order is the precedence: defaults, file, system
    // facts, -d, overrides. With -d and -o manager.is_master:NO together, the result is NO.
    void buildConfiguration(coil::Properties& config, const ManagerOptions& options,
                            const std::string& configFile)
    {
      setDefaultConfiguration(config);
      if (!configFile.empty())
        {
          std::ifstream in(configFile.c_str());
          if (in) { config.load(in); }
        }
      struct utsname info;
      // Runs after the file is loaded, so os.* values from the file are replaced. If uname fails,
      // those keys keep what they had.
      if (::uname(&info) == 0)
        {
          config.setProperty("os.name", info.sysname);
          config.setProperty("os.release", info.release);
          config.setProperty("os.version", info.version);
          config.setProperty("os.arch", info.machine);
          config.setProperty("os.hostname", info.nodename);
        }
      config.setProperty("manager.pid", coil::otos(::getpid()));
      if (options.isMaster) { config.setProperty("manager.is_master", "YES"); }
      for (const std::pair<std::string, std::string>& kv : options.overrides)
        {
          config.setProperty(kv.first, kv.second);
        }
    }

    // Builds an argv-like list: a program name, the words of corba.args, then the endpoint
    // options. With no endpoint configured, no endpoint option is added.
    std::vector<std::string> orbArguments(const coil::Properties& config)
    {
      std::vector<std::string> args;
      args.push_back("manager");
      for (const std::string& arg : coil::split(config.getProperty("corba.args"), " "))
        {
          if (!arg.empty()) { args.push_back(arg); }
        }
      std::vector<std::string> endpoints;
      if (coil::toBool(config.getProperty("manager.is_master"), "YES", "NO", false))
        {
          std::string master(config.getProperty("corba.master_manager"));
          // A master keeps just the port of its address, colon included, so localhost:2810 gives
          // :2810 and the host does not restrict where it listens.
          std::string::size_type pos(master.find(':'));
          endpoints.push_back(pos == std::string::npos ? std::string(":2810")
                                                       : master.substr(pos));
        }
      std::vector<std::string> listed(coil::split(config.getProperty("corba.endpoints"), ","));
      listed.push_back(config.getProperty("corba.endpoint"));
      for (std::string endpoint : listed)
        {
          coil::eraseBothEndsBlank(endpoint);
          if (endpoint.empty()) { continue; }
          // The text after giop:tcp: has the form host:port, so a plain host gets a colon and
          // leaves the port open: myhost becomes giop:tcp:myhost:.
          if (endpoint != "all" && endpoint.find(':') == std::string::npos)
            {
              endpoint += ":";
            }
          // Compared after the colon is added, so a master on :2810 that is also started with -p
          // 2810 gets one endpoint option.
          if (std::find(endpoints.begin(), endpoints.end(), endpoint) == endpoints.end())
            {
              endpoints.push_back(endpoint);
            }
        }
      for (const std::string& endpoint : endpoints)
        {
          if (endpoint == "all")
            {
              args.push_back("-ORBendPointPublishAllIFs");
              args.push_back("1");
            }
          else
            {
              args.push_back("-ORBendPoint");
              args.push_back("giop:tcp:" + endpoint);
            }
        }
      return args;
    }

    // Splits text such as ConsoleIn?key=value into an id and properties. A false return comes
    // before id or conf is touched, while malformed pairs after the question mark are skipped and
    // do not count as failure.
    bool parseComponentArgs(const std::string& args, ComponentId& id,
                            coil::Properties& conf)
    {
      std::vector<std::string> parts(coil::split(args, "?"));
      if (parts.size() > 2 || parts.empty()) { return false; }
      std::string id_part(parts[0]);
      if (id_part.find(':') == std::string::npos)
        {
          // Expands a bare name so that one check serves both forms: ConsoleIn becomes
          // RTC:::ConsoleIn:, with the fields RTC, empty, empty, ConsoleIn, empty. The count of
          // five relies on split keeping empty fields, the last included.
          id_part = "RTC:::" + id_part + ":";
        }
      std::vector<std::string> fields(coil::split(id_part, ":"));
      if (fields.size() != 5 || fields[0] != "RTC") { return false; }
      id.vendor = fields[1];
      id.category = fields[2];
      id.implementationId = fields[3];
      id.version = fields[4];
      if (parts.size() == 2)
        {
          for (const std::string& piece : coil::split(parts[1], "&"))
            {
              if (piece.empty()) { continue; }
              std::vector<std::string> kv(coil::split(piece, "="));
              // A value that contains another = splits into three and is skipped. For a repeated
              // key the later value wins.
              if (kv.size() != 2) { continue; }
              conf[kv[0]] = kv[1];
            }
        }
      if (conf.findNode("exported_ports") != 0)
        {
          std::vector<std::string> reduced;
          for (const std::string& port : coil::split(conf.getProperty("exported_ports"), ","))
            {
              std::vector<std::string> seg(coil::split(port, "."));
              // Drops the middle of three dotted parts, so a.b.c becomes a.c; other names stay as
              // given.
              if (seg.size() == 3) { reduced.push_back(seg[0] + "." + seg[2]); }
              else { reduced.push_back(port); }
            }
          std::string joined;
          for (std::size_t i(0); i < reduced.size(); ++i)
            {
              if (i != 0) { joined += ","; }
              joined += reduced[i];
            }
          conf["exported_ports"] = joined;
          conf["conf.default.exported_ports"] = joined;
        }
      return true;
    }

    // Takes the part before the question mark as the name. A part after it is accepted but not
    // evaluated here, and name is left alone on failure.
    bool parseContextArgs(const std::string& args, std::string& name)
    {
      std::vector<std::string> parts(coil::split(args, "?"));
      if (parts.size() > 2 || parts.empty()) { return false; }
      if (parts[0].empty()) { return false; }
      name = parts[0];
      return true;
    }

    // Expands in one pass from left to right. Substituted text is not scanned again, so a % inside
    // a property stays literal. With os.hostname alpha and instance_name In0, %h.host_cxt/%n.rtc
    // gives alpha.host_cxt/In0.rtc.
    std::string formatNamingString(const std::string& format,
                                   const coil::Properties& props,
                                   const std::string& managerName, long pid)
    {
      std::string out;
      for (std::string::size_type i(0); i < format.size(); ++i)
        {
          char c(format[i]);
          if (c == '%' && i + 1 < format.size())
            {
              char spec(format[++i]);
              switch (spec)
                {
                case 'n': out += props.getProperty("instance_name"); break;
                case 't': out += props.getProperty("type_name"); break;
                case 'm': out += props.getProperty("type_name"); break;
                case 'v': out += props.getProperty("version"); break;
                case 'V': out += props.getProperty("vendor"); break;
                case 'c': out += props.getProperty("category"); break;
                case 'i': out += props.getProperty("implementation_id"); break;
                case 'N':
                  {
                    std::string inst(props.getProperty("instance_name"));
                    std::string impl(props.getProperty("implementation_id"));
                    // Leaves what follows the implementation id: ConsoleIn0 with ConsoleIn gives
                    // 0. An instance name that starts differently is used whole.
                    if (inst.compare(0, impl.size(), impl) == 0)
                      {
                        out += inst.substr(impl.size());
                      }
                    else
                      {
                        out += inst;
                      }
                  }
                  break;
                case 'h': out += props.getProperty("os.hostname"); break;
                case 'M': out += managerName; break;
                case 'p': out += coil::otos(pid); break;
                case '%': out += '%'; break;
                default: out += '%'; out += spec; break;
                }
              continue;
            }
          if (c == '$' && i + 1 < format.size() && (format[i + 1] == '{' || format[i + 1] == '('))
            {
              char close(format[i + 1] == '{' ? '}' : ')');
              // The closing sign must match the opening one. If it is missing, the $ is copied and
              // scanning goes on with the next character; an unset variable expands to nothing.
              std::string::size_type end(format.find(close, i + 2));
              if (end != std::string::npos)
                {
                  std::string var(format.substr(i + 2, end - i - 2));
                  const char* value(std::getenv(var.c_str()));
                  if (value != 0) { out += value; }
                  i = end;
                  continue;
                }
            }
          out += c;
        }
      return out;
    }

    // The first occurrence of a format keeps its place, so a,b,a is reduced to a and b in that
    // order.
    std::string uniqueFormats(const std::string& formats)
    {
      std::vector<std::string> unique;
      for (const std::string& f : coil::split(formats, ","))
        {
          if (std::find(unique.begin(), unique.end(), f) == unique.end())
            {
              unique.push_back(f);
            }
        }
      return coil::flatten(unique);
    }
  }
}
