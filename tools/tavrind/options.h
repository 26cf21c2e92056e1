// tavrind's command line.
#pragma once

#include <optional>
#include <string>

namespace tavrind {

enum class BusKind { Session, System, Address };

struct Options {
  std::string port;      // --port PATH
  std::string id;        // --id ID
  std::string instance;  // --instance NAME; derived from the port or id when empty
  BusKind bus = BusKind::Session;
  std::string address;  // --address ADDRESS
  std::string preset;   // --preset FILE|DIR
};

inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitNoBox = 3;
inline constexpr int kExitProtocol = 4;

// Parses argv; on --help, --version or a bad argument prints what is due
// and sets exit_code.
std::optional<Options> parse_options(int argc, char** argv, int& exit_code);

// The bus name's last element for a port path or id: letters, digits and
// '_' only, never starting with a digit ("/dev/ttyACM0" -> "ttyACM0",
// "/dev/pts/3" -> "pts_3").
std::string instance_name(const std::string& port_or_id);

}  // namespace tavrind
