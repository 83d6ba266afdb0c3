// lumo-pack-assets OUT_DIR FILE...: compresses each page file with brotli into OUT_DIR/<name>.br
// and writes OUT_DIR/page_assets_table.cpp, the table the host serves from: path, media type,
// plain size and the compressed bytes as an .incbin blob, with the Content-Security-Policy that
// allows exactly the one inline script of index.html's head (by its sha256).

#include <brotli/encode.h>
#include <glib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::optional<std::string> read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool write_all(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

std::optional<std::string> brotli(const std::string& plain) {
    std::string out(BrotliEncoderMaxCompressedSize(plain.size()), '\0');
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                               reinterpret_cast<const std::uint8_t*>(plain.data()), &size,
                               reinterpret_cast<std::uint8_t*>(out.data())))
        return std::nullopt;
    out.resize(size);
    return out;
}

// The text between the head's one inline <script> and its </script>, exactly as the browser
// hashes it.
std::optional<std::string> head_script(const std::string& html) {
    const auto head_end = html.find("</head>");
    const auto open = html.find("<script>");
    if (open == std::string::npos || head_end == std::string::npos || open > head_end) return std::nullopt;
    const auto body = open + std::string_view("<script>").size();
    const auto close = html.find("</script>", body);
    if (close == std::string::npos || close > head_end) return std::nullopt;
    if (html.find("<script>", close) < head_end) return std::nullopt;
    return html.substr(body, close - body);
}

std::string sha256_base64(const std::string& text) {
    GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(sum, reinterpret_cast<const guchar*>(text.data()), static_cast<gssize>(text.size()));
    guint8 digest[32];
    gsize len = sizeof digest;
    g_checksum_get_digest(sum, digest, &len);
    g_checksum_free(sum);
    gchar* b64 = g_base64_encode(digest, len);
    std::string out(b64);
    g_free(b64);
    return out;
}

std::string media_type(const fs::path& path) {
    const auto ext = path.extension().string();
    if (ext == ".html") return "text/html; charset=utf-8";
    if (ext == ".css") return "text/css; charset=utf-8";
    if (ext == ".js") return "text/javascript; charset=utf-8";
    if (ext == ".png") return "image/png";
    return "application/octet-stream";
}

std::string symbol_of(const std::string& name) {
    std::string out = "lumo_page_";
    for (const char c : name) out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: lumo-pack-assets OUT_DIR FILE...\n", stderr);
        return 2;
    }
    const fs::path out_dir = argv[1];
    std::error_code ec;
    fs::create_directories(out_dir, ec);
    std::ostringstream blobs;
    std::ostringstream rows;
    std::optional<std::string> script;
    for (int i = 2; i < argc; ++i) {
        const fs::path file = argv[i];
        const auto plain = read_all(file);
        if (!plain) {
            std::fprintf(stderr, "lumo-pack-assets: cannot read %s\n", file.c_str());
            return 1;
        }
        const auto name = file.filename().string();
        if (name == "index.html") script = head_script(*plain);
        const auto packed = brotli(*plain);
        const auto packed_path = out_dir / (name + ".br");
        if (!packed || !write_all(packed_path, *packed)) {
            std::fprintf(stderr, "lumo-pack-assets: cannot write %s\n", packed_path.c_str());
            return 1;
        }
        const auto sym = symbol_of(name);
        blobs << "LUMO_BLOB(" << sym << ", \"" << packed_path.string() << "\");\n";
        blobs << "extern \"C\" const unsigned char " << sym << "[];\nextern \"C\" const unsigned char " << sym
              << "_end[];\n";
        rows << "    {\"/" << name << "\", \"" << media_type(file) << "\", " << plain->size() << "u, {" << sym << ", "
             << sym << "_end}},\n";
    }
    if (!script) {
        std::fputs("lumo-pack-assets: index.html needs exactly one inline <script> in its head\n", stderr);
        return 1;
    }
    const std::string csp = "default-src 'none'; script-src 'self' 'sha256-" + sha256_base64(*script) +
                            "'; style-src 'self'; img-src 'self' data:; connect-src 'self'; base-uri 'none'; "
                            "form-action 'none'; frame-ancestors 'none'";
    std::ostringstream cpp;
    cpp << "// Written by lumo-pack-assets: the page's files, brotli-compressed, as .incbin blobs.\n"
        << "#include \"frontend/embedded_page.hpp\"\n\n"
        << "#define LUMO_BLOB(name, path) __asm__(\".section .rodata\\n.balign 16\\n.global \" #name \"\\n.hidden \" "
           "#name \"\\n\" #name \":\\n.incbin \\\"\" path \"\\\"\\n.global \" #name \"_end\\n.hidden \" #name "
           "\"_end\\n\" #name \"_end:\\n.byte 0\\n.previous\\n\")\n\n"
        << blobs.str() << "\nnamespace lumo::frontend {\nnamespace {\nconst host::PackedAsset table[] = {\n"
        << rows.str() << "};\n} // namespace\n\nhost::PackedAssetTable embedded_page() {\n"
        << "    return {table, \"" << csp << "\"};\n}\n\n} // namespace lumo::frontend\n";
    if (!write_all(out_dir / "page_assets_table.cpp", cpp.str())) {
        std::fputs("lumo-pack-assets: cannot write the table\n", stderr);
        return 1;
    }
    return 0;
}
