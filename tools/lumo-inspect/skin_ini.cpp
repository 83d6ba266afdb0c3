// lumo-inspect skin-ini FILE: a skin.ini as the skin loader reads it: the text encoding found,
// the bytes that could not be read, the configuration and the [Mania] records in reading order.

#include "platform/sys/file.hpp"
#include "quillon/skin/decoder.hpp"
#include "quillon/skin/ini_text.hpp"
#include "quillon/skin/mania_config.hpp"
#include "tools/lumo-inspect/command.hpp"
#include "tools/lumo-inspect/skin_json.hpp"

namespace {

namespace skin = quillon::skin;

int run_skin_ini(inspect::Args args) {
    static const inspect::Command self{"skin-ini", "FILE", run_skin_ini};
    if (args.size() != 1) return inspect::usage(self);

    const auto bytes = lumo::sys::read_file(args[0]);
    if (!bytes) return inspect::fail(bytes.error().message());
    const auto text = skin::skin_ini_text(*bytes);
    const auto mania = skin::decode_mania_sections(text.text);

    inspect::Json out = inspect::Json::object();
    out["file"] = args[0];
    out["encoding"] = skin::encoding_name(text.encoding);
    out["replaced"] = text.replaced;
    out["config"] = inspect::config_json(skin::decode_skin_ini(text.text));
    out["mania"] = inspect::mania_list_json(mania);
    return inspect::print(out);
}

const inspect::Registration skin_ini_registration{"skin-ini", "FILE", run_skin_ini};

} // namespace
