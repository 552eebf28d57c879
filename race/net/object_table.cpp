// Reading the object table file into a scene's send and receive tables.
#include "race/net/object_table.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/diagnostics.h"
#include "engine/name_registry.h"
#include "platform/file.h"
#include "race/net/net_bases.h"
#include "scene/names.h"

namespace {

constexpr size_t kLineLimit = 59;
constexpr int32_t kLargestId = 32767;  // records carry identifiers as signed 16-bit values

bool decimal(const std::string& token, int32_t& out) {
  if (token.empty() || token.size() > 6) return false;
  size_t i = token[0] == '-' || token[0] == '+' ? 1 : 0;
  if (i == token.size()) return false;
  for (size_t k = i; k < token.size(); ++k)
    if (token[k] < '0' || token[k] > '9') return false;
  out = int32_t(std::strtol(token.c_str(), nullptr, 10));
  return true;
}

// "warning : net.cfg line 4 skipped: its fourth word is not SEND: 4 SPACE hinge_004 SNED". A
// garbled line's bytes outside printable ASCII are written as \xNN, so that the log stays text.
void warn_line(const char* file, uint32_t number, const char* why, const char* line) {
  std::string raw(line);
  while (!raw.empty() && static_cast<unsigned char>(raw.back()) < 0x20) raw.pop_back();
  const std::string text = printable_name(raw.c_str());
  warn_log_line((std::string(file) + " line " + std::to_string(number) + " skipped: " + why + ": " + text).c_str());
}

}  // namespace

bool parse_object_table_line(const char* line, ObjectTableLine& out, const char** why) {
  const char* unused;
  if (!why) why = &unused;
  *why = nullptr;
  std::string tokens[5];
  int n = 0;
  for (const char* c = line; *c && n < 5;) {
    const auto u = static_cast<unsigned char>(*c);
    if (*c == ' ' || *c == '\t') {
      ++c;
      continue;
    }
    if (u < 0x20 || u == 0x7F) break;
    std::string& t = tokens[n++];
    while (*c && *c != ' ' && *c != '\t' && static_cast<unsigned char>(*c) >= 0x20 && *c != 0x7F) t += *c++;
  }
  if (n == 0 || tokens[0][0] == '#') return false;
  if (n < 3) {
    *why = "it needs an identifier, SPACE or SWITCH and a node name";
    return false;
  }
  ObjectTableLine r;
  if (!decimal(tokens[0], r.id) || r.id < 0 || r.id > kLargestId) {
    *why = "its identifier is no number from 0 to 32767";
    return false;
  }
  if (tokens[1] == "SPACE") r.kind = net_space;
  else if (tokens[1] == "SWITCH") r.kind = net_switch;
  else {
    *why = "its second word is neither SPACE nor SWITCH";
    return false;
  }
  r.node = tokens[2];
  if (n > 3) {
    if (tokens[3] != "SEND") {
      *why = "its fourth word is not SEND";
      return false;
    }
    r.send = true;
  }
  out = std::move(r);
  return true;
}

int read_object_table(NetAppl& scene, const char* name) {
  FILE* f = platform::open_file(name, "r");
  if (!f) {
    // Without it the stations share none of the world's objects; the race still runs.
    warn_log_line((std::string(name) + " not found: the world's objects are not shared").c_str());
    return 0;
  }
  int made = 0;
  uint32_t number = 0;
  // A line ends at a line feed, a carriage return or the two together, as the file was written on
  // any system. A line is taken whole, whatever bytes it holds: a zero byte inside it ends its
  // words (as any control character does), not the line, so that its rest is never read as a line
  // of its own. A line past the limit is skipped whole.
  std::string line;
  bool more = true;
  while (more) {
    line.clear();
    int c;
    while ((c = std::fgetc(f)) != EOF && c != '\n' && c != '\r')
      if (line.size() <= kLineLimit) line += char(c);
    if (c == '\r') {
      const int after = std::fgetc(f);
      if (after != '\n' && after != EOF) std::ungetc(after, f);
    }
    more = c != EOF;
    if (!more && line.empty()) break;
    ++number;
    if (line.size() > kLineLimit) {
      warn_line(name, number, "it is longer than 59 characters", line.c_str());
      continue;
    }
    ObjectTableLine r;
    const char* why;
    if (!parse_object_table_line(line.c_str(), r, &why)) {
      if (why) warn_line(name, number, why, line.c_str());
      continue;
    }
    // The table names nodes: a name of another kind (a sound, a picture) shares nothing.
    void* node = scene_find_node(r.node.c_str());
    if (r.send) scene.sendTable.add(r.id, r.kind, node);
    else scene.recvTable.add(r.id, r.kind, node);
    ++made;
  }
  std::fclose(f);
  if (made == 0) warn_log_line((std::string(name) + " names no objects: the world's objects are not shared").c_str());
  share_sent_and_taken_spaces(scene);
  return made;
}

void share_sent_and_taken_spaces(NetAppl& scene) {
  for (const auto& sent : scene.sendTable.entries()) {
    if (sent->kind != net_space || !sent->state) continue;
    NetAnmItem* taken = scene.recvTable.find(sent->id);
    if (taken && taken->kind == net_space && taken->state == sent->state) taken->shared = true;
  }
}
