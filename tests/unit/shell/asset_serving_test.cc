#include "shell/asset_serving.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "backend/src/embedded_context.h"

namespace {

std::string read_source(const std::string& name) {
  std::ifstream in(std::string(QUILLBOX_SOURCE_DIR) + "/src/" + name, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

struct Case {
  const char* uri;
  int status;
  const char* file;  // expected source file, or nullptr for the 500 answer
  const char* content_type;
};

TEST(AssetServing, ServingRuleTable) {
  const Case cases[] = {
      {"app://localhost", 200, "index.html", "text/html"},
      {"app://localhost/", 200, "index.html", "text/html"},
      {"app://localhost/index.html", 200, "index.html", "text/html"},
      {"app://localhost/main.js", 200, "main.js", "text/javascript"},
      {"app://localhost/main%2Ejs", 200, "main.js", "text/javascript"},
      {"app://localhost/main.js?v=1#top", 200, "main.js", "text/javascript"},
      {"app://localhost/style.css/", 200, "style.css", "text/css"},
      {"app://localhost/Style.css", 200, "index.html", "text/html"},
      {"app://localhost/no/such/page", 200, "index.html", "text/html"},
      {"app://localhost/index", 200, "index.html", "text/html"},
      {"app://otherhost/main.js", 200, "index.html", "text/html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    shell::AssetResponse r = shell::serve_asset(generated::kPageTable, c.uri);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.content_type, c.content_type);
    EXPECT_EQ(r.body, read_source(c.file));
  }
}

TEST(AssetServing, MissingIndexAnswers500WithThePath) {
  const shell::PageTable empty = {nullptr, 0, nullptr, 0};
  shell::AssetResponse r = shell::serve_asset(empty, "app://localhost/a%20b/");
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.content_type, "text/plain");
  EXPECT_EQ(r.body, "asset not found: a b");
  EXPECT_EQ(shell::serve_asset(empty, "app://localhost/").body, "asset not found: index.html");
}

TEST(AssetServing, PathDecodingReplacesBadUtf8) {
  EXPECT_EQ(shell::asset_path("app://localhost/%FFx"), "/\xEF\xBF\xBDx");
  EXPECT_EQ(shell::asset_path("app://localhost/%e3%81%82"), "/\xE3\x81\x82");
  EXPECT_EQ(shell::asset_path("app://localhost/100%"), "/100%");
}

}  // namespace
