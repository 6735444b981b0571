/*
 * Checks the application context built from the compiled-in page table and config sources. It
 * covers the fixed values, the page table's sorted keys and script hashes, and semantic version
 * parsing. It also checks that wrongly typed sources fail without exceptions, and that the
 * external generator changes only the hash of an edited script. sha256_hash_text recomputes the
 * quoted hash text so that table entries can be checked against file contents. generated_hashes
 * runs the generator binary and pulls the same form out of what it wrote. The last test creates,
 * fills and removes its own temporary directory.
 */
#include "backend/src/app_context.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "backend/src/embedded_context.h"

namespace {

namespace fs = std::filesystem;

// Hashes the bytes with SHA-256 through GLib, base64-encodes the 32-byte digest and wraps it in
// single quotes as 'sha256-<base64>', the form the page table stores for scripts.
std::string sha256_hash_text(const std::string& bytes) {
  GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(sum, reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  guint8 digest[32];
  gsize len = sizeof digest;
  // len goes in as the buffer size and comes back as the digest length, so the base64 step encodes
  // exactly the bytes written.
  g_checksum_get_digest(sum, digest, &len);
  g_checksum_free(sum);
  gchar* b64 = g_base64_encode(digest, len);
  std::string text = "'sha256-" + std::string(b64) + "'";
  g_free(b64);
  return text;
}

TEST(AppContext, CompiledInValues) {
  // The context is built from the page table the build generated; if building fails, the failure
  // text is printed and the test stops here.
  auto built = quillbox::build_app_context(generated::kPageTable);
  ASSERT_TRUE(built.ok()) << built.error();
  const shell::AppContext& ctx = built.value();
  EXPECT_EQ(ctx.product_name, "Quillbox");
  EXPECT_EQ(ctx.version, "1.0.0");
  EXPECT_EQ(ctx.identifier, "com.kelm.quillbox.desktop");

  ASSERT_EQ(ctx.windows.size(), 1u);
  const shell::WindowConfig& w = ctx.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Quillbox");
  EXPECT_EQ(w.width, 420.0);
  EXPECT_EQ(w.height, 640.0);
  EXPECT_EQ(w.min_width, 320.0);
  EXPECT_EQ(w.min_height, 400.0);
  // None of the maximum size or position fields is set for the only window.
  EXPECT_FALSE(w.max_width || w.max_height || w.x || w.y);

  EXPECT_EQ(ctx.frontend_dist, "../src");
  EXPECT_EQ(ctx.bundle_icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                        "icons/icon.ico", "icons/icon.icns"}));
  ASSERT_EQ(ctx.plugins.size(), 1u);
  // The plugin config is compared as its compact dump, so the key order and spacing of the
  // serialised text matter.
  EXPECT_EQ(ctx.plugins.at("deep-link").dump(),
            R"({"desktop":{"schemes":["cloudkit-icloud.com.kelm.quillbox"]}})");

  EXPECT_EQ(ctx.package.name, "Quillbox");
  EXPECT_EQ(ctx.package.version.to_string(), "1.0.0");
  EXPECT_EQ(ctx.package.version.major, 1u);
  EXPECT_TRUE(ctx.package.version.pre.empty() && ctx.package.version.build.empty());
  EXPECT_EQ(ctx.package.authors, "");
  EXPECT_EQ(ctx.package.description, "Quillbox desktop client");
  EXPECT_EQ(ctx.package.crate_name, "quillbox-desktop");

  EXPECT_EQ(ctx.default_window_icon.width, 32u);
  EXPECT_EQ(ctx.default_window_icon.height, 32u);
  // 32 × 32 pixels at 4 bytes each gives 4096 bytes.
  EXPECT_EQ(ctx.default_window_icon.rgba.size(), 4096u);
  // The corners of the mark are transparent.
  EXPECT_EQ(ctx.default_window_icon.rgba[3], 0);
  // Index 4095 is the fourth byte of the last pixel, just as index 3 is the fourth byte of the
  // first.
  EXPECT_EQ(ctx.default_window_icon.rgba[4095], 0);
  // The other drawn sizes of the same mark, as PNG files.
  std::vector<unsigned> sizes;
  for (const shell::IconFile& file : ctx.icon_sizes) {
    sizes.push_back(file.size);
    // Bytes 1 to 3 of every PNG file read "PNG", after the first signature byte; the failing size
    // is printed.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.png) + 1, 3), "PNG") << file.size;
  }
  // The sizes are gathered in the order icon_sizes holds them, so this also checks that order.
  EXPECT_EQ(sizes, (std::vector<unsigned>{16, 48, 64, 128, 256}));

  ASSERT_NE(ctx.acl, nullptr);
  EXPECT_TRUE(ctx.with_global_bridge);
  // The context refers to the compiled-in table itself, compared by address.
  EXPECT_EQ(ctx.assets, &generated::kPageTable);
}

TEST(AppContext, PageTableKeysOrderAndScriptHashes) {
  const shell::PageTable& table = generated::kPageTable;
  // Four pages, keyed by path with a leading slash and sorted in byte order.
  ASSERT_EQ(table.file_count, 4u);
  const char* keys[] = {"/config.js", "/index.html", "/main.js", "/style.css"};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(table.files[i].key, keys[i]);
  ASSERT_EQ(table.hash_count, 2u);
  const char* scripts[] = {"/config.js", "/main.js"};
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(scripts[i]);
    EXPECT_EQ(table.hashes[i].kind, "script");
    // 8 characters for the opening quote and prefix, 44 for the base64 of 32 bytes and 1 closing
    // quote give 53.
    EXPECT_EQ(table.hashes[i].text.size(), 53u);
    // Only the two scripts carry hashes, in the same order as their keys, and each must match the
    // hash of the text stored for that key.
    EXPECT_EQ(table.hashes[i].text, sha256_hash_text(*table.expand(scripts[i])));
  }
  // An unknown key gives an empty optional, not a failure or an exception.
  EXPECT_FALSE(table.expand("/missing.js").has_value());
}

TEST(AppContext, SemanticVersions) {
  struct Case {
    const char* text;
    bool ok;
  };
  // The rejected forms are: a missing or extra numeric part, a leading zero in a number or in a
  // numeric pre-release part, an empty pre-release or build part after its marker, a prefix before
  // the major number, an empty identifier between dots, and the empty text.
  const Case cases[] = {{"1.0.0", true},     {"0.10.2-rc.1+build.5", true},
                        {"1.0", false},      {"1.0.0.0", false},
                        {"01.0.0", false},   {"1.0.0-", false},
                        {"1.0.0-01", false}, {"1.0.0+", false},
                        {"v1.0.0", false},   {"1.0.0-alpha..1", false},
                        {"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto v = quillbox::parse_semver(c.text);
    EXPECT_EQ(v.ok(), c.ok);
    if (v.ok()) {
      // Accepted versions print back to the exact input text, pre-release and build parts
      // included.
      EXPECT_EQ(v.value().to_string(), c.text);
    }
  }
}

// A source holding a value of the wrong type is a failure to report, never an exception.
TEST(AppContext, SourcesOfTheWrongTypeFailAsValues) {
  struct Case {
    const char* label;
    const char* pointer;  // where the compiled-in source gets `value`; "" replaces it all
    const char* value;
  };
  // Each case breaks one value in a copy of the good config, or replaces the whole config or the
  // capability source.
  const Case cases[] = {
      {"source is an array", "", "[]"},
      {"product name is a number", "/productName", "7"},
      {"version is a number", "/version", "1"},
      {"app is a text", "/app", "\"main\""},
      {"windows is an object of numbers", "/app/windows", "{\"a\": 1}"},
      {"a window is a text", "/app/windows/0", "\"main\""},
      {"a width is a text", "/app/windows/0/width", "\"wide\""},
      {"an icon is a number", "/bundle/icon/0", "32"},
      {"package is a text", "/package", "\"Quillbox\""},
      {"capability is an array", "capability", "[]"},
  };
  const nlohmann::json good = nlohmann::json::parse(generated::kAppConfigSource);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    nlohmann::json config = good;
    std::string capability = generated::kCapabilitySource;
    const nlohmann::json value = nlohmann::json::parse(c.value);
    // The word capability is a marker here, not a JSON pointer; the capability source is replaced
    // with the value's dump.
    if (std::string(c.pointer) == "capability") {
      capability = value.dump();
    } else if (*c.pointer == '\0') {
      config = value;
    } else {
      config[nlohmann::json::json_pointer(c.pointer)] = value;
    }
    const std::string source = config.dump();
    // Starts as a failure, which built keeps if the build throws.
    shell::Result<shell::AppContext> built = shell::fail("not run");
    EXPECT_NO_THROW(built = quillbox::build_app_context_from(source.c_str(), capability.c_str(),
                                                             generated::kPageTable));
    EXPECT_FALSE(built.ok());
  }
  // The good source, dumped and built the same way, still builds, so the failures above come from
  // the changed values alone.
  auto unchanged = quillbox::build_app_context_from(
      good.dump().c_str(), generated::kCapabilitySource, generated::kPageTable);
  EXPECT_TRUE(unchanged.ok()) << unchanged.error();
}

// Runs the generator on a copy of src/ and gives the two script hashes it wrote.
std::vector<std::string> generated_hashes(const fs::path& page_dir, const fs::path& out) {
  // QUILLBOX_SOURCE_DIR and QUILLBOX_GEN are macros defined outside this file; the generator reads
  // the real config, capability and icon, but the pages from page_dir.
  std::string src = QUILLBOX_SOURCE_DIR;
  std::string cmd = std::string(QUILLBOX_GEN) + " context --page-dir " + page_dir.string() +
                    " --config " + src + "/backend/app.json --capability " + src +
                    "/backend/capabilities/default.json --icon " + src +
                    "/backend/icons/32x32.png --out " + out.string();
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::ifstream in(out);
  std::stringstream text;
  text << in.rdbuf();
  std::string s = text.str();
  std::vector<std::string> hashes;
  // A 32-byte digest is 44 base64 characters, so the pattern matches only whole hash texts,
  // collected in the order they appear in the output.
  std::regex re("'sha256-[A-Za-z0-9+/=]{44}'");
  for (auto it = std::sregex_iterator(s.begin(), s.end(), re); it != std::sregex_iterator(); ++it)
    hashes.push_back(it->str());
  return hashes;
}

TEST(AppContext, ChangingOneByteOfAScriptChangesOnlyItsHash) {
  // The process id in the name keeps parallel runs from sharing a directory; anything left from an
  // earlier run is removed first.
  fs::path dir = fs::temp_directory_path() / ("quillbox-hash-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "pages");
  for (const char* name : {"config.js", "index.html", "main.js", "style.css"})
    fs::copy_file(fs::path(QUILLBOX_SOURCE_DIR) / "src" / name, dir / "pages" / name);
  // Each run writes its own output file so the two results can be read apart.
  auto before = generated_hashes(dir / "pages", dir / "a.cc");
  {
    std::ofstream append(dir / "pages" / "main.js", std::ios::app);
    append << " ";
  }
  auto after = generated_hashes(dir / "pages", dir / "b.cc");
  ASSERT_EQ(before.size(), 2u);
  ASSERT_EQ(after.size(), 2u);
  // The first match belongs to config.js and the second to main.js, following the sorted key
  // order; the appended space changes only the main.js hash.
  EXPECT_EQ(before[0], after[0]);  // config.js
  EXPECT_NE(before[1], after[1]);  // main.js
  fs::remove_all(dir);
}

}  // namespace
