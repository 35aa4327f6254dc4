#include "launcher/command_lines.h"

#include <gtest/gtest.h>

namespace zelmora {
namespace {

LaunchPieces Pieces() {
  return {"C:\\Access\\MSACCESS.EXE",
          "C:\\Zelmora\\zelmora.mde",
          "C:\\WINDOWS\\system32",
          "group.mdw",
          "clerk",
          "pw"};
}

TEST(CommandLines, PlainPiecesStayByteForByte) {
  EXPECT_EQ(LocalModeCommand(Pieces()),
            "C:\\Access\\MSACCESS.EXE  C:\\Zelmora\\zelmora.mde /excl /wrkgrp "
            "C:\\WINDOWS\\system32\\group.mdw /user clerk /pwd pw");
  EXPECT_EQ(RequestModeCommand(Pieces()),
            "C:\\Access\\MSACCESS.EXE  C:\\Zelmora\\zelmora.mde /excl  /wrkgrp "
            "C:\\WINDOWS\\system32\\group.mdw /user clerk /pwd pw");
}

TEST(CommandLines, PiecesWithSpacesAreQuoted) {
  LaunchPieces pieces = Pieces();
  pieces.access_path = "  C:\\Program Files\\Office\\MSACCESS.EXE ";
  pieces.database = "C:\\Program Files\\Zelmora\\zelmora.mde";
  pieces.user = "data clerk";
  EXPECT_EQ(LocalModeCommand(pieces),
            "\"C:\\Program Files\\Office\\MSACCESS.EXE\"  "
            "\"C:\\Program Files\\Zelmora\\zelmora.mde\" /excl /wrkgrp "
            "C:\\WINDOWS\\system32\\group.mdw /user \"data clerk\" /pwd pw");
}

TEST(CommandLines, EmptyRequestedDatabaseLeavesTheGap) {
  LaunchPieces pieces = Pieces();
  pieces.database = "";
  EXPECT_EQ(RequestModeCommand(pieces).substr(0, 41),
            "C:\\Access\\MSACCESS.EXE   /excl  /wrkgrp C");
}

}  // namespace
}  // namespace zelmora
