// project_file.cpp: reading the project file into build arguments, and the
// example `gantry-pack init` writes (contracts in project_file.h).
#include "pack/cli/project_file.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <toml++/toml.h>

#include "pack/cli/build_option_table.h"
#include "pack/common/arg_reader.h"

namespace pack {

namespace fs = std::filesystem;

// The text is plain data that RunInit writes out unchanged, so it must stay valid TOML and use the
// keys and value types that Reader accepts; the unknown-key message sends users here for the full
// list, so a key added to Reader needs an entry. Windows paths stand in TOML single quotes, where
// a backslash is literal; in double quotes it would begin an escape. The C++ literal doubles it
// once more, so 'docs\\README.txt' here reaches the file with one backslash. The extern
// declaration in the header gives this constant external linkage.
const char *const kProjectExample =
    "# setup.toml: how gantry-pack builds this product's setup program.\n"
    "#\n"
    "#     gantry-pack build setup.toml\n"
    "#\n"
    "# Options given on that command line replace the values below, and add to\n"
    "# the files, folders and exclusions. Relative paths are relative to this\n"
    "# file's folder. Only `output` and something to install are required.\n"
    "\n"
    "# The setup program to write; its folder is created. Volumes, when split,\n"
    "# are written beside it as setup.w02, setup.w03, ...\n"
    "output = \"out/setup.exe\"\n"
    "\n"
    "# The launcher stub and the installer library (--stub, --library).\n"
    "# stub = \"gantry-stub.exe\"\n"
    "# library = \"gantry-installer.dll\"\n"
    "# Or, in place of library: the path of an installed copy the launcher\n"
    "# loads, and the size it must have; plain mode's first entry instead of\n"
    "# a library; further entries; the library's size slots 3..12.\n"
    "# installed-library = 'C:\\Gantry\\gantry-installer.dll'\n"
    "# library-size = 20480\n"
    "# first = \"first.bin\"\n"
    "# entries = [\"extra.dat\"]\n"
    "# size-slots = [\"3=1024\"]\n"
    "\n"
    "# The product's title (default: the output's name) and the folder it\n"
    "# installs into by default (default: $PROGRAMFILES\\<title>, or\n"
    "# $LOCALAPPDATA\\Programs\\<title> for scope \"user\").\n"
    "title = \"My Product\"\n"
    "destination = '$PROGRAMFILES\\My Product'\n"
    "\n"
    "# The product: registered under id (Add/Remove Programs) with an\n"
    "# uninstaller that removes what the install made; a later setup of the\n"
    "# same id upgrades it, and one of a lower version is refused unless\n"
    "# allow-downgrade = true. scope \"machine\" installs for all users (HKLM,\n"
    "# the common Start menu), \"user\" for the user alone (HKCU).\n"
    "id = \"My.Product\"\n"
    "version = \"1.0\"\n"
    "publisher = \"My Company\"\n"
    "scope = \"machine\"\n"
    "# allow-downgrade = false\n"
    "# The oldest Windows the product runs on (6.1 Windows 7, 10.0 10 and 11).\n"
    "# min-windows = \"6.1\"\n"
    "\n"
    "# A command to start after an interactive install; $DEST is the\n"
    "# destination folder. run-after-silent = true starts it after /S too.\n"
    "# run-after = '$DEST\\bin\\app.exe /first-run'\n"
    "# run-after-silent = false\n"
    "# The folder it starts in (default: $DEST).\n"
    "# run-after-folder = '$DEST\\bin'\n"
    "\n"
    "# A licence page before the destination (UTF-8 text; Next waits for\n"
    "# \"I accept\"), and the name on the finish page's \"Run <name>\" box.\n"
    "# license = \"LICENSE.txt\"\n"
    "# run-label = \"My Product\"\n"
    "\n"
    "# What Windows shows of the setup: its icon (an .ico file, every size in\n"
    "# it), the copyright of its version information, and the execution level\n"
    "# its manifest requests (default: requireAdministrator for scope machine,\n"
    "# asInvoker otherwise).\n"
    "# icon = \"app.ico\"\n"
    "# copyright = \"Copyright 2027 My Company\"\n"
    "# execution-level = \"asInvoker\"\n"
    "\n"
    "# The backdrop: show 0 maximised, 1 banner, 2 hidden, 3 default; the\n"
    "# ramp's top and bottom colours; caption, palette, no-ramp as true/false.\n"
    "show = 0\n"
    "ramp-from = \"#000080\"\n"
    "ramp-to = \"#0000ff\"\n"
    "# caption = false\n"
    "# palette = false\n"
    "# no-ramp = false\n"
    "# Or the ramp as raw start and delta values, the header's eight extra\n"
    "# bytes (16 hex digits), further flag bits, and the count of written bytes.\n"
    "# ramp = \"0,0,255,0,0,-255\"\n"
    "# extra = \"0000000000000000\"\n"
    "# flags = 0\n"
    "# count-writes = false\n"
    "\n"
    "# Entry layout \"raw\" or \"zip\", compression level 1..12, and volumes\n"
    "# (a size such as \"1440k\"; leave it out for one file).\n"
    "layout = \"raw\"\n"
    "level = 12\n"
    "# volume-size = \"1440k\"\n"
    "# Compression threads (default: one per core), the read-back check of the\n"
    "# result, and the final-length size slot.\n"
    "# jobs = 4\n"
    "# verify = true\n"
    "# size-check = true\n"
    "\n"
    "# Sources below are read relative to root (default: this file's folder),\n"
    "# and a source without a destination keeps its path below root.\n"
    "# root = \".\"\n"
    "\n"
    "# Left out of every folder and pattern: a name (anywhere) or a path with /.\n"
    "exclude = [\"*.pdb\", \".git\"]\n"
    "\n"
    "# A folder and everything in it, empty folders included. destination is a\n"
    "# folder of the installation (\"\" for the destination folder itself;\n"
    "# default: the folder's own path below root); exclude adds to the above.\n"
    "[[folders]]\n"
    "source = \"app\"\n"
    "destination = \"\"\n"
    "exclude = [\"*.tmp\"]\n"
    "\n"
    "# One file, or with * ? ** a pattern; destination as above (for a\n"
    "# pattern, the folder its matches go to).\n"
    "[[files]]\n"
    "source = \"README.txt\"\n"
    "destination = 'docs\\README.txt'\n"
    "\n"
    "# A shortcut to create: path below $STARTMENU or $DESKTOP (.lnk is added\n"
    "# when missing) and target; arguments, working-folder, icon, icon-index and\n"
    "# description are optional. Folder variables ($DEST) may stand in the\n"
    "# target, arguments, working-folder, icon and description. Repeat the\n"
    "# table for more.\n"
    "# [[shortcut]]\n"
    "# path = '$STARTMENU\\My Product\\My Product.lnk'\n"
    "# target = '$DEST\\app.exe'\n"
    "# description = \"Starts My Product\"\n"
    "\n"
    "# A registry value to write below HKLM (HKCU for scope \"user\") and\n"
    "# remove at uninstall (a value that was there before is put back): type\n"
    "# string, expand or dword; name \"@\" is the key's default value; data\n"
    "# may hold folder variables ($DEST). Repeat the table for more.\n"
    "# [[registry]]\n"
    "# key = 'Software\\My Company\\My Product'\n"
    "# name = \"InstallPath\"\n"
    "# type = \"string\"\n"
    "# data = '$DEST'\n"
    "\n"
    "# Folders to append to the PATH list (the machine's; the user's for scope\n"
    "# \"user\") once each, taken out alone at uninstall; needs an id.\n"
    "# path-entries = ['$DEST\\bin']\n"
    "\n"
    "# A file type below Software\\Classes (HKLM; HKCU for scope \"user\"),\n"
    "# removed at uninstall: extension, its prog-id, the description Explorer\n"
    "# shows, an icon (optional) and the command that opens a file. Repeat the\n"
    "# table for more.\n"
    "# [[file-type]]\n"
    "# extension = \".myp\"\n"
    "# prog-id = \"MyCompany.MyProduct.1\"\n"
    "# description = \"My Product document\"\n"
    "# icon = '$DEST\\app.exe,0'\n"
    "# command = '\"$DEST\\app.exe\" \"%1\"'\n";

namespace {

// Turns one parsed TOML table into command-line words. Read sends out the root and then hands each
// key to Key, which either maps it straight to an option or calls a table reader such as Installs
// or Shortcut. All of them end in Add, the one place that writes to the caller's lists. Types and
// shapes are checked here, since the node and its line are at hand; ranges and formats are left to
// the option parsers. The first fault stops the reading and leaves the words added so far in the
// lists.
class Reader {
public:
    // Keeps the two list pointers without owning them, so both lists must outlive the reader.
    Reader(std::string path, std::vector<std::string> *args, std::vector<std::string> *origins)
        : path_(std::move(path)), args_(args), origins_(origins) {
        // Reads the member, not the parameter, which has already been moved from.
        // "proj/setup.toml" gives the folder "proj"; a bare "setup.toml" has an empty parent and
        // gives ".", which Relative takes as nothing to prepend.
        fs::path folder = fs::path(path_).parent_path();
        folder_ = folder.empty() ? "." : folder.string();
    }

    // Makes two passes over the table: one for the root alone, one for the rest. toml++ keeps a
    // table's keys sorted, so the options come out in key order and not in the order of the file;
    // entries inside an array keep their written order.
    Status Read(const toml::table &table) {
        // The root first, so that the command line's --root comes after it.
        bool hasRoot = false;
        for (auto &&[key, node] : table) {
            if (key.str() != std::string_view("root")) continue;
            std::string value;
            Status status = Text("root", node, &value);
            if (!status.ok()) return status;
            // The root is itself relative to the project file: root = "src" in proj/setup.toml
            // goes out as src below proj.
            Add(Where(node, "root"), {"--root", Relative(value)});
            hasRoot = true;
        }
        // The default has no line in the file to point at, hence the empty origin. It is sent even
        // when it is ".", so the arguments begin with a --root in either case.
        if (!hasRoot) Add("", {"--root", folder_});
        // This pass meets root a second time, and Key passes over it; without that, root would be
        // reported as an unknown key.
        for (auto &&[keyName, node] : table) {
            const std::string key(keyName.str());
            Status status = Key(key, node);
            if (!status.ok()) return status;
        }
        return Ok();
    }

private:
    // Builds the origin text shared by faults and by accepted words, so that both name a place in
    // the same form. The line is where the node's value begins, as toml++ recorded it during
    // parsing.
    std::string Where(const toml::node &node, const std::string &key) const {
        return path_ + " line " + std::to_string(node.source().begin.line) + " (" + key + ")";
    }
    Status Fault(const toml::node &node, const std::string &key, const std::string &what) const {
        return Usage(Where(node, key) + ": " + what);
    }
    // Puts the project file's folder before a relative path. An empty value is returned as it is:
    // joined to the folder it would turn into a path to the folder itself, and an option parser
    // could no longer tell that nothing was given. With the folder ".", the value also stays as
    // written, which keeps "out/setup.exe" free of a leading "./".
    std::string Relative(const std::string &value) const {
        if (value.empty() || fs::path(value).is_absolute() || folder_ == ".") return value;
        return (fs::path(folder_) / value).string();
    }
    // The two lists run in parallel: origins[i] belongs to args[i]. The origin is therefore pushed
    // once per word, so {"--level", "12"} adds the same origin twice. Adding to one list without
    // the other would shift the origin of every later word.
    void Add(const std::string &origin, std::initializer_list<std::string> words) {
        for (const std::string &word : words) {
            args_->push_back(word);
            origins_->push_back(origin);
        }
    }
    // Demands a real TOML string: version = 1.0 without quotes is a float and is refused, not
    // converted. On a fault *value is left untouched. An empty string passes, and callers that
    // need text must test for it themselves.
    Status Text(const std::string &key, const toml::node &node, std::string *value) const {
        if (!node.is_string()) return Fault(node, key, "must be a string");
        *value = node.value<std::string>().value_or("");
        return Ok();
    }
    // Appends to *values without clearing it, so callers pass an empty list. An empty array is
    // accepted and adds nothing.
    Status Strings(const std::string &key, const toml::node &node, std::vector<std::string> *values) const {
        const toml::array *array = node.as_array();
        if (array == nullptr) return Fault(node, key, "must be a list of strings, [\"...\", ...]");
        for (const toml::node &item : *array) {
            std::string value;
            // The fault is placed at the item and not at the list, so in a list spread over
            // several lines it names the line of the wrong element.
            if (!item.is_string()) return Fault(item, key, "must be a list of strings, [\"...\", ...]");
            values->push_back(item.value<std::string>().value_or(""));
        }
        return Ok();
    }

    // A key of the option table's (build_option_table.h) becomes its option;
    // the others are read here.
    Status Key(const std::string &key, const toml::node &node) {
        const std::string option = "--" + key;
        if (key == "root") return Ok();
        const BuildOption *row = FindBuildOption(option);
        // A key without a row is treated like a row marked kNone, so both fall through to the
        // branches that compare names.
        const ProjectKey kind = row != nullptr ? row->project : ProjectKey::kNone;
        if (kind == ProjectKey::kPath || kind == ProjectKey::kText) {
            std::string value;
            Status status = Text(key, node, &value);
            if (!status.ok()) return status;
            // Paths are resolved here because the file's folder is no longer known once the value
            // is a plain argument. Text goes through unchanged.
            Add(Where(node, key), {option, kind == ProjectKey::kPath ? Relative(value) : value});
            return Ok();
        }
        if (kind == ProjectKey::kInteger || kind == ProjectKey::kSize) {
            // Both kinds take an integer, written out in decimal; a size also takes a string,
            // passed on unread. So volume-size = "1440k" sends "1440k", and whether that is a
            // proper size is decided by the option's own parser. An integer in quotes is refused
            // for kInteger.
            if (node.is_integer()) {
                Add(Where(node, key), {option, std::to_string(node.value<int64_t>().value_or(0))});
            } else if (kind == ProjectKey::kSize && node.is_string()) {
                Add(Where(node, key), {option, node.value<std::string>().value_or("")});
            } else {
                return Fault(node, key,
                             kind == ProjectKey::kSize ? "must be a number or a size text such as \"1440k\""
                                                       : "must be an integer");
            }
            return Ok();
        }
        // These two keys are matched by name because their boolean does not become a plain switch:
        // verify works through its negative, and size-check carries a value.
        if (kind == ProjectKey::kFlag || key == "verify" || key == "size-check") {
            if (!node.is_boolean()) return Fault(node, key, "must be true or false");
            bool on = node.value<bool>().value_or(false);
            if (key == "verify") {
                // Checking needs no option to turn it on, so verify = true adds no words and
                // verify = false adds --no-verify.
                if (!on) Add(Where(node, key), {"--no-verify"});
            } else if (key == "size-check") {
                // Both states are sent, so size-check = false reaches the parser as an explicit
                // "off" and can be told apart from a key that was left out.
                Add(Where(node, key), {option, on ? "on" : "off"});
            } else if (on) {
                // A switch has no word for off, so false adds nothing and has the same effect as
                // leaving the key out.
                Add(Where(node, key), {option});
            }
            return Ok();
        }
        if (key == "exclude" || key == "entries" || key == "size-slots" || key == "path-entries") {
            std::vector<std::string> values;
            Status status = Strings(key, node, &values);
            if (!status.ok()) return status;
            // The file's plural names become singular options, sent once per element: exclude =
            // ["*.pdb", ".git"] gives --exclude *.pdb --exclude .git. The last arm stands for
            // size-slots without testing it, so a list key added to the condition above needs its
            // own arm here.
            const char *each = key == "exclude"        ? "--exclude"
                               : key == "entries"      ? "--entry"
                               : key == "path-entries" ? "--path-entry"
                                                       : "--size-slot";
            for (const std::string &v : values)
                Add(Where(node, key), {each, key == "entries" ? Relative(v) : v});
            return Ok();
        }
        if (key == "files" || key == "folders") return Installs(key, node);
        if (key == "registry") return Registry(node);
        if (key == "shortcut") return Shortcut(node);
        if (key == "file-type") return FileType(node);
        return Fault(node, key, "unknown key (gantry-pack init writes an example with every key)");
    }

    // [[files]] and [[folders]]: source, destination, and for a folder exclude.
    Status Installs(const std::string &key, const toml::node &node) {
        const toml::array *array = node.as_array();
        const std::string shape = "must be tables: [[" + key + "]] with source = \"...\"";
        if (array == nullptr) return Fault(node, key, shape);
        for (const toml::node &item : *array) {
            const toml::table *table = item.as_table();
            if (table == nullptr) return Fault(item, key, shape);
            std::string source, destination;
            // An absent destination and an empty one mean different things, so presence is tracked
            // apart from the text.
            bool hasSource = false, hasDestination = false;
            std::vector<std::string> excludes;
            for (auto &&[fieldName, field] : *table) {
                const std::string name(fieldName.str());
                const std::string where = key + "." + name;
                Status status;
                if (name == "source") {
                    // The flag is set even when Text fails, which does no harm because the status
                    // check after the chain returns before the flag is read.
                    status = Text(where, field, &source);
                    hasSource = true;
                } else if (name == "destination") {
                    status = Text(where, field, &destination);
                    hasDestination = true;
                } else if (name == "exclude" && key == "folders") {
                    // For [[files]] this condition is false, so an exclude there reaches the
                    // unknown-key fault, whose text lists exclude for folders only.
                    status = Strings(where, field, &excludes);
                } else {
                    status = Fault(field, where,
                                   "unknown key (a " + std::string(key == "files" ? "file" : "folder") +
                                       " has source, destination" + (key == "folders" ? ", exclude)" : ")"));
                }
                if (!status.ok()) return status;
            }
            if (!hasSource || source.empty()) return Fault(item, key, "a source = \"...\" is required");
            // From here on the words carry the line of the table, not of its fields, because the
            // one option value is joined from several of them.
            std::string where = Where(item, key);
            // The source is not passed through Relative: it is read below the root, which already
            // went out as --root, and adding the folder here would apply it twice. With source
            // "app", destination = "" gives "app=", while no destination gives "app"; README.txt
            // with its destination gives "README.txt=docs\README.txt".
            Add(where, {key == "files" ? "--install" : "--install-dir",
                        hasDestination ? source + "=" + destination : source});
            // Nothing in the pattern's words says which folder it belongs to; the link is their
            // position directly behind that folder's --install-dir. Keep the two additions
            // together and in this order.
            for (const std::string &pattern : excludes) Add(where, {"--exclude-here", pattern});
        }
        return Ok();
    }

    // [[registry]]: key, name, type and data, each a string, passed on as
    // one --registry value (which checks them).
    Status Registry(const toml::node &node) {
        const toml::array *array = node.as_array();
        const std::string shape = "must be tables: [[registry]] with key, name, type and data";
        if (array == nullptr) return Fault(node, "registry", shape);
        for (const toml::node &item : *array) {
            const toml::table *table = item.as_table();
            if (table == nullptr) return Fault(item, "registry", shape);
            // The order here is the order of the fields in the option's value, and the index
            // doubles as the slot in values and has. Moving a name changes what is sent.
            static const char *const kFields[] = {"key", "name", "type", "data"};
            std::string values[4];
            bool has[4] = {};
            for (auto &&[fieldName, field] : *table) {
                const std::string name(fieldName.str());
                int which = -1;
                for (int i = 0; i < 4; ++i)
                    if (name == kFields[i]) which = i;
                if (which < 0)
                    return Fault(field, "registry." + name, "unknown key (" + shape.substr(18) + ")");
                // A dword may be written as a TOML integer.
                if (which == 3 && field.is_integer()) {
                    // data = 5 becomes "5", the same as data = "5". The declared type is not
                    // consulted, since it may not have been read yet; a negative number goes
                    // through with its sign.
                    values[3] = std::to_string(field.value<int64_t>().value_or(-1));
                } else {
                    Status status = Text("registry." + name, field, &values[which]);
                    if (!status.ok()) return status;
                }
                has[which] = true;
            }
            // All four must be present, but an empty string counts as present; whether it is
            // acceptable is left to the option's parser.
            for (int i = 0; i < 4; ++i)
                if (!has[i])
                    return Fault(item, "registry", std::string("a ") + kFields[i] + " = \"...\" is required");
            // A "|" in the key, name or type would move the boundaries of the fields behind it.
            // The loop leaves out data, which comes last and has no field after it to displace.
            for (int i = 0; i < 3; ++i)
                if (values[i].find('|') != std::string::npos)
                    return Fault(item, "registry", std::string("the ") + kFields[i] + " may not hold \"|\"");
            Add(Where(item, "registry"),
                {"--registry", values[0] + "|" + values[1] + "|" + values[2] + "|" + values[3]});
        }
        return Ok();
    }

    // [[file-type]]: extension, prog-id, description and command, and
    // optionally icon, each a string, passed on as one --file-type value
    // (which checks them). The command comes last there and takes the rest,
    // so only the others must be free of "|".
    Status FileType(const toml::node &node) {
        const toml::array *array = node.as_array();
        const std::string shape =
            "must be tables: [[file-type]] with extension, prog-id, description, icon and command";
        if (array == nullptr) return Fault(node, "file-type", shape);
        for (const toml::node &item : *array) {
            const toml::table *table = item.as_table();
            if (table == nullptr) return Fault(item, "file-type", shape);
            static const char *const kFields[] = {"extension", "prog-id", "description", "icon", "command"};
            constexpr int kFieldCount = static_cast<int>(sizeof(kFields) / sizeof(kFields[0]));
            // Both constants are positions in kFields and must move with it: kIcon is exempt from
            // the required check, and kCommand ends the check for "|".
            constexpr int kIcon = 3, kCommand = 4; // the optional field, and the one that takes the rest
            std::string values[kFieldCount];
            bool has[kFieldCount] = {};
            // TOML refuses a key given twice in one table while parsing, so no slot is filled a
            // second time here.
            for (auto &&[fieldName, field] : *table) {
                const std::string name(fieldName.str());
                int which = -1;
                for (int i = 0; i < kFieldCount; ++i)
                    if (name == kFields[i]) which = i;
                if (which < 0)
                    return Fault(
                        field, "file-type." + name,
                        "unknown key (a file type has extension, prog-id, description, icon, command)");
                Status status = Text("file-type." + name, field, &values[which]);
                if (!status.ok()) return status;
                has[which] = true;
            }
            for (int i = 0; i < kFieldCount; ++i)
                if (!has[i] && i != kIcon)
                    return Fault(item, "file-type",
                                 std::string("a ") + kFields[i] + " = \"...\" is required");
            for (int i = 0; i < kCommand; ++i)
                if (values[i].find('|') != std::string::npos)
                    return Fault(item, "file-type", std::string("the ") + kFields[i] + " may not hold \"|\"");
            // The icon's place is kept when it is missing, because the reader of the value counts
            // bars: without an icon the text is ".myp|MyCompany.MyProduct.1|My Product document||"
            // followed by the command.
            Add(Where(item, "file-type"), {"--file-type", values[0] + "|" + values[1] + "|" + values[2] +
                                                              "|" + values[kIcon] + "|" + values[kCommand]});
        }
        return Ok();
    }

    // [[shortcut]]: path and target, and optionally arguments,
    // working-folder, icon, icon-index (an integer) and description; passed on
    // as one --shortcut value (which checks them).
    Status Shortcut(const toml::node &node) {
        const toml::array *array = node.as_array();
        const std::string shape =
            "must be tables: [[shortcut]] with path, target, arguments, working-folder, "
            "icon, icon-index and description";
        if (array == nullptr) return Fault(node, "shortcut", shape);
        // The option's fields in its order; icon-index joins the icon.
        static const char *const kFields[] = {"path",           "target", "arguments",
                                              "working-folder", "icon",   "description"};
        // kIcon and kDescription are positions in kFields. The description is the last field and
        // keeps any "|" it holds.
        constexpr int kFieldCount = 6, kIcon = 4, kDescription = 5;
        for (const toml::node &item : *array) {
            const toml::table *table = item.as_table();
            if (table == nullptr) return Fault(item, "shortcut", shape);
            std::string values[kFieldCount];
            bool has[kFieldCount] = {};
            bool hasIndex = false;
            int64_t index = 0;
            for (auto &&[fieldName, field] : *table) {
                const std::string name(fieldName.str());
                // Handled before the name lookup because it is an integer and has no slot of its
                // own; it is kept aside until the icon is known, as the two may come in either
                // order.
                if (name == "icon-index") {
                    // The type test comes first, so the fallback of -1 is not reached for an
                    // integer; the comparison itself refuses negative numbers.
                    if (!field.is_integer() || field.value<int64_t>().value_or(-1) < 0)
                        return Fault(field, "shortcut.icon-index", "must be an integer, 0 or more");
                    index = field.value<int64_t>().value_or(0);
                    hasIndex = true;
                    continue;
                }
                int which = -1;
                for (int i = 0; i < kFieldCount; ++i)
                    if (name == kFields[i]) which = i;
                if (which < 0)
                    return Fault(field, "shortcut." + name, "unknown key (" + shape.substr(18) + ")");
                Status status = Text("shortcut." + name, field, &values[which]);
                if (!status.ok()) return status;
                has[which] = true;
            }
            // Path and target are the first two names in kFields. Unlike in Registry, an empty
            // text counts as missing here.
            for (int i = 0; i < 2; ++i)
                if (!has[i] || values[i].empty())
                    return Fault(item, "shortcut", std::string("a ") + kFields[i] + " = \"...\" is required");
            for (int i = 0; i < kDescription; ++i)
                if (values[i].find('|') != std::string::npos)
                    return Fault(item, "shortcut", std::string("the ") + kFields[i] + " may not hold \"|\"");
            // hasIndex is needed because index starts at 0: an icon-index = 0 without an icon is
            // refused like any other index, where a test of the number alone would miss it.
            if (hasIndex && values[kIcon].empty())
                return Fault(item, "shortcut", "an icon-index needs an icon");
            // The index is added even when it is the default 0. ParseShortcut takes the number
            // behind the last comma as the index, so an icon file named "a,3" is sent as "a,3,0"
            // and comes back whole with index 0; sent bare, its ending would be read as index 3.
            if (!values[kIcon].empty()) values[kIcon] += "," + std::to_string(index);
            std::string value = values[0];
            // All six fields are sent, empty or not, so a shortcut with just a path p and a target
            // t becomes "p|t||||". ParseShortcut splits at the first five bars.
            for (int i = 1; i < kFieldCount; ++i) value += "|" + values[i];
            Add(Where(item, "shortcut"), {"--shortcut", value});
        }
        return Ok();
    }

    // path_ names the file in messages as the caller wrote it; folder_ is derived from it and is
    // never empty.
    std::string path_, folder_;
    std::vector<std::string> *args_, *origins_;
};

} // namespace

// Loads the whole file, parses it and then lets Reader fill both lists. They are emptied first, so
// they are empty when reading or parsing fails; after a fault in a key they may hold the words of
// the keys before it, so use them only when the status is ok. An empty file is valid TOML and
// yields just the default --root.
Status ReadProjectFile(const std::string &path, std::vector<std::string> *args,
                       std::vector<std::string> *origins) {
    args->clear();
    origins->clear();
    std::ifstream in(path, std::ios::binary);
    std::error_code error;
    // On some platforms a directory opens as a stream and fails only when read. Without this test
    // it would pass for an empty project file. The error_code form keeps a failed query from
    // throwing.
    if (!in || fs::is_directory(path, error))
        return Fail(kExitIo, path + ": the project file cannot be read");
    std::stringstream text;
    text << in.rdbuf();
    toml::table table;
    try {
        // The path is handed over as the source name, and parse throws on a syntax error. Catching
        // it here turns it into a Status that names the line, like the faults Reader reports.
        table = toml::parse(text.str(), path);
    } catch (const toml::parse_error &fault) {
        return Usage(path + " line " + std::to_string(fault.source().begin.line) + ": " +
                     std::string(fault.description()));
    }
    Reader reader(path, args, origins);
    return reader.Read(table);
}

// The exit numbers are spelled out in the text, so they must be kept in step with kExitOk,
// kExitUsage and kExitIo, which RunInit returns.
const char *const kInitHelp =
    "usage: gantry-pack init [FILE]\n\n"
    "Writes an example project file (default setup.toml) with every key explained;\n"
    "an existing file is never replaced. Build it with gantry-pack build FILE.\n\n"
    "exit status: 0 written, 2 usage error, 3 the file exists or cannot be written\n";

// Reads the arguments, refuses a path that is taken, then writes the example and reports the
// command to run next. Messages about failures go to err, help and success to out.
int RunInit(const std::vector<std::string> &args, std::FILE *out, std::FILE *err) {
    std::string path = "setup.toml";
    ArgReader reader(args);
    bool named = false;
    // Arguments are handled in order, so "init a --help" prints the help and writes nothing, while
    // "init a b --help" stops at b with a usage error.
    while (reader.Next()) {
        const std::string &o = reader.option();
        if (o == "-h" || o == "--help") {
            std::fputs(kInitHelp, out);
            return kExitOk;
        }
        // An empty option() marks an operand. Any option other than help is refused here, and so
        // is a second operand, which named detects even if the first one was "setup.toml" itself.
        if (!o.empty() || named) {
            std::fprintf(err, "gantry-pack: init takes one FILE (see gantry-pack init --help)\n");
            return kExitUsage;
        }
        path = reader.operand();
        named = true;
    }
    std::error_code error;
    // symlink_status looks at the link and not at what it points to, so a link with a missing
    // target also counts as existing. With plain status it would seem free, and the write would
    // create a file at the link's target.
    if (fs::exists(fs::symlink_status(path, error))) {
        std::fprintf(err, "gantry-pack: %s: exists already; it is not replaced\n", path.c_str());
        return kExitIo;
    }
    // Binary mode keeps the line ends as "\n" on Windows too, so the file has the same bytes on
    // each platform.
    std::ofstream file(path, std::ios::binary);
    file << kProjectExample;
    // Closed before the test because buffered text may reach the disk only now: a full disk can
    // show up here and not at the <<. A failed open is caught by the same test, since the stream
    // stays in its failed state.
    file.close();
    if (!file) {
        std::fprintf(err, "gantry-pack: %s: cannot be written\n", path.c_str());
        // Takes away a partly written file, which would otherwise make the next init stop at the
        // exists check. The outcome is ignored, since the write has already failed and been
        // reported.
        fs::remove(path, error);
        return kExitIo;
    }
    std::fprintf(out, "wrote %s; build it with: gantry-pack build %s\n", path.c_str(), path.c_str());
    return kExitOk;
}

} // namespace pack
