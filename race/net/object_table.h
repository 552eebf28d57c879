// The object table file ("net.cfg"): lines of an identifier, SPACE or SWITCH, a scene node's name
// and, for a node this station sends, SEND; read into a scene's send and receive tables when the
// scene is loaded.
#pragma once

#include <cstdint>
#include <string>

class NetAppl;

struct ObjectTableLine {
  int32_t id = 0;
  int32_t kind = 0;  // net_space or net_switch
  std::string node;
  bool send = false;
};

// One line (at most 59 characters; a control character ends it): false for a line to skip, that is
// fewer than three tokens, an identifier that is no decimal number within 0..32767, a second token
// other than SPACE or SWITCH, or a fourth other than SEND. `why`, when given, receives what is wrong
// with a skipped line, or null for a blank line or a comment ("#" first), which say nothing.
bool parse_object_table_line(const char* line, ObjectTableLine& out, const char** why = nullptr);

// Reads the named table file into the scene's tables: a send entry for a SEND line, else a receive
// entry, each for the node of that name (none found: an entry without a node, which stays inert). A
// missing file is no error; a line too long or not understood is skipped with a line in "warn.log"
// saying which and why. Answers the number of entries made.
int read_object_table(NetAppl& scene, const char* name);

// A space node that the scene both sends and takes under one identifier is shared by every station
// (each may knock it over): its receive entry is marked so. The table reader does this once its
// lines are in.
void share_sent_and_taken_spaces(NetAppl& scene);
