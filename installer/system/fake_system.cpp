// fake_system.cpp: the installer's seam on the host, a disk and a registry
// in memory with failures on demand (contract in fake_system.h and, for
// each call, installer/system/system.h).
//
// One state for the test program (the seam's calls carry no state of their
// own, as Windows' do not): not thread-safe, reset by each test.
#include "installer/system/fake_system.h"

#include <stdlib.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

constexpr int32_t kAccessDenied = 5;     // ERROR_ACCESS_DENIED: a key with subkeys
constexpr int32_t kInjectedFailure = 29; // ERROR_WRITE_FAULT: the failure a test asked for
// Folded trims no path below this length, and DiskPath starts looking for separators after it, so
// the root's own backslash is never taken for one between two names.
constexpr size_t kRootLength = 3;        // "C:\"

// Used for files and archive volumes alike. It holds the key of the node in the disk map, not a
// pointer, so each read or write looks the node up again.
struct OpenFile {
    std::string path; // folded
    bool writing;
    // The next byte to read; writes ignore it and append at the end of the node's data.
    size_t position;
    bool shared = true; // false: kCreateNewFile's, which no one else may open
};

// Names the key instead of pointing at it: when the key is deleted while a handle is open, the
// handle stays in the table but KeyOf finds nothing behind it.
struct OpenKey {
    RegistryRoot root;
    std::string path; // folded
};

// Everything the seam remembers between calls. FakeReset assigns a fresh Fake over it, so a new
// member needs a default initialiser here to be reset with the rest. FakeSnapshot covers `state`
// alone; counters, handles and planned failures are outside it.
struct Fake {
    FakeSnapshot state;
    std::map<SystemFile, OpenFile> files;
    std::map<int32_t, OpenFile> archives;
    std::map<RegistryKey, OpenKey> keys;
    // Shared by files, archives and registry keys, so one number never names two things.
    // FakeRestore leaves it running, so that a handle from before the restore is unknown
    // afterwards instead of naming something new.
    uintptr_t nextHandle = 0x100;
    // Calls that got as far as Fails since the last reset. A call refused earlier by the fake's
    // own rules, such as a missing parent folder, is not counted.
    uint32_t calls[kFakeCallKinds] = {};
    uint32_t failAt[kFakeCallKinds] = {}; // the count at which the call fails, 0 for none
    // Set when a FakeFailNth failure has been delivered; a kill does not set it.
    bool failed = false;
    bool killed = false; // FakeKillAt's call has come: every change fails from then on
    // The number of kinds serves as "no kind": it equals no call's kind, so no kill is pending.
    FakeCall killKind = kFakeCallKinds;
    uint32_t killAt = 0;
    std::string programPath = "C:\\Setup\\setup.exe";
    std::string libraryPath; // empty: the library's own path is not known
    uint32_t flushes = 0;
    uint32_t lookups = 0;            // SystemFileAttributes calls
    bool hasWideCommandLine = false; // SystemWideCommandLine answers (Windows NT's wide line)
    std::string wideCommandLine;
    std::string shell[kShellFolderCount];
    std::vector<std::string> started;
    std::vector<std::string> leftToRestart;
    uint32_t ticks = 0;
    uint32_t processors = 1;
    uint32_t threads = 0;                           // threads started
    uint32_t broadcasts = 0;                        // SystemBroadcastEnvironment calls
    uint32_t associationNotices = 0;                // SystemNotifyAssociations calls
    uint32_t windowsVersion = 1000;                 // Windows 10
    std::string currentFolder;                      // SystemSetCurrentFolder's last folder
    std::map<std::string, std::string> environment; // none: a 32-bit Windows
};

// A local static is built on first use, so the state exists even when another file's static
// initialiser calls the seam.
Fake &State() {
    static Fake fake;
    return fake;
}

// Held by every call that reads or changes the state: the files' writer
// thread writes and closes files while the run's thread goes on.
std::recursive_mutex &Lock() {
    // Recursive because calls that hold it use one another: SystemRegQueryText calls
    // SystemRegQueryRaw, and FakeAddFolder calls itself. With a plain mutex the second lock on the
    // same thread would hang.
    static std::recursive_mutex lock;
    return lock;
}

// Counts a call of `kind`; true when it is the one to fail.
bool Fails(FakeCall kind) {
    Fake &fake = State();
    // Counted before the tests, so the first call after a reset is number 1.
    ++fake.calls[kind];
    if (fake.killKind == kind && fake.calls[kind] == fake.killAt) fake.killed = true;
    // Tested after the kill is noted, so the very call that triggers the kill fails too, and then
    // every kind, not just killKind.
    if (fake.killed) return true;
    // Equality, not "at least": a planned failure hits one call, and the next of the same kind
    // succeeds again. That lets a test see how the undo copes after a single fault.
    if (fake.failAt[kind] == 0 || fake.calls[kind] != fake.failAt[kind]) return false;
    fake.failed = true;
    return true;
}

// Makes the key under which disk nodes, registry keys and value names are stored, so that
// spellings differing in ASCII case or slashes meet: "C:/Apps/Demo" becomes "c:\apps\demo". Other
// letters keep their case. Characters are replaced one for one and dropped only at the end, which
// FakeAddFolder relies on to cut the original spelling by a folded length.
std::string Folded(const std::string &path) {
    std::string out = path;
    for (char &c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c == '/') c = '\\';
    }
    while (out.size() > kRootLength && out.back() == '\\') out.pop_back();
    return out;
}

// Expects a folded path. A root has no node in the disk map, so whoever asks whether a folder
// exists has to test for it separately.
bool IsRoot(const std::string &folded) {
    return folded.size() == kRootLength && folded[1] == ':' && folded[2] == '\\';
}

// For "c:\apps\demo" the last backslash is at 7 and the parent is "c:\apps". For "c:\apps" it is
// at 2, inside the root, so the root is returned with its backslash. A name without a backslash
// gives an empty string, which is no existing folder.
std::string ParentOf(const std::string &folded) {
    const size_t slash = folded.rfind('\\');
    if (slash == std::string::npos) return std::string();
    return slash < kRootLength ? folded.substr(0, kRootLength) : folded.substr(0, slash);
}

// The folded path of the node `path` names: every folder link in a folder
// above its last name followed (at most kLinkHops of them, as Windows stops
// a loop of links), the last name itself never.
constexpr int kLinkHops = 63; // Windows' own bound on the links one path may pass
// With a link "c:\app" to "D:\Data", the path "C:\App\bin\x.txt" becomes "d:\data\bin\x.txt". The
// search then starts again from the root, since the target may itself lie behind a link.
std::string DiskPath(const std::string &path) {
    std::string folded = Folded(path);
    for (int hop = 0; hop < kLinkHops; ++hop) {
        bool followed = false;
        // Tests each prefix that ends before a backslash. The whole path is never tested, which is
        // what leaves a link in the last place unfollowed.
        for (size_t end = folded.find('\\', kRootLength); end != std::string::npos && !followed;
             end = folded.find('\\', end + 1)) {
            auto found = State().state.disk.find(folded.substr(0, end));
            if (found == State().state.disk.end() || found->second.linkTarget.empty()) continue;
            // The rest of the path starts at `end`, with its backslash, so it joins the folded
            // target without another one.
            folded = Folded(found->second.linkTarget) + folded.substr(end);
            followed = true;
        }
        // A whole pass without a link means that the path is resolved; a loop of links ends at the
        // hop bound with whatever path it has then.
        if (!followed) break;
    }
    return folded;
}

// Null for a missing path and also for a drive root. The pointer goes straight into the map: it
// survives insertions but not the erasing of its own entry.
FakeNode *Node(const std::string &path) {
    auto found = State().state.disk.find(DiskPath(path));
    return found == State().state.disk.end() ? nullptr : &found->second;
}

// Takes a folded path and follows no links itself. A folder link counts as a folder, since its
// node has `folder` set.
bool FolderExists(const std::string &folded) {
    if (IsRoot(folded)) return true;
    auto found = State().state.disk.find(folded);
    return found != State().state.disk.end() && found->second.folder;
}

// The map is sorted, so anything below the folder stands directly at or after the prefix, and
// looking at one entry is enough. The backslash in the prefix keeps "c:\apps2" from passing as a
// child of "c:\apps".
bool HasChildren(const std::string &folded) {
    const std::string prefix = folded + "\\";
    auto next = State().state.disk.lower_bound(prefix);
    return next != State().state.disk.end() && next->first.compare(0, prefix.size(), prefix) == 0;
}

// Keeps readers away from a file that kCreateNewFile made until its handle is closed.
bool IsOpenUnshared(const std::string &folded) {
    for (const auto &file : State().files)
        if (file.second.path == folded && !file.second.shared) return true;
    return false;
}

// Any handle counts, for reading or writing; this is what blocks overwriting, moving and deleting.
// Archive volumes are in a table of their own and do not block.
bool IsOpen(const std::string &folded) {
    for (const auto &file : State().files)
        if (file.second.path == folded) return true;
    return false;
}

// A new name below an existing folder.
bool CanMake(const std::string &folded) {
    // Missing parents are not made, so the code under test has to create folders from the top
    // down, one call each.
    return !folded.empty() && !IsRoot(folded) && State().state.disk.count(folded) == 0 &&
           FolderExists(ParentOf(folded));
}

// Adds before returning, so the first handle after a reset is 0x104 and none is zero.
uintptr_t NextHandle() { return State().nextHandle += 4; }

// The root comes first, so the registry map is sorted by root and then by path, the order
// KeyHasChildren searches in.
typedef std::pair<RegistryRoot, std::string> KeyName;

// Expects the path already folded; null when there is no such key.
FakeKey *Key(RegistryRoot root, const std::string &folded) {
    auto found = State().state.registry.find(KeyName(root, folded));
    return found == State().state.registry.end() ? nullptr : &found->second;
}

// Null for an unknown or closed handle as well as for a key deleted since it was opened; the
// callers answer both with kAccessDenied.
FakeKey *KeyOf(RegistryKey key) {
    auto open = State().keys.find(key);
    return open == State().keys.end() ? nullptr : Key(open->second.root, open->second.path);
}

// The same search as HasChildren, but the root has to be compared too: past the last key of one
// root, lower_bound lands on the first of the next.
bool KeyHasChildren(RegistryRoot root, const std::string &folded) {
    const std::string prefix = folded + "\\";
    auto key = State().state.registry.lower_bound(KeyName(root, prefix));
    return key != State().state.registry.end() && key->first.first == root &&
           key->first.second.compare(0, prefix.size(), prefix) == 0;
}

// Makes `path` and every key above it; true when `path` itself was new.
bool MakeKey(RegistryRoot root, const std::string &path) {
    // Assigned anew for each part, so after the loop it speaks of the last one, the key asked for,
    // and not of the parents made on the way.
    bool made = false;
    size_t end = 0;
    do {
        end = path.find('\\', end + 1);
        // For "Software\Demo" the first pass takes "Software" (end is 8) and the second the whole
        // path, as end is then npos.
        const std::string part = path.substr(0, end);
        const std::string folded = Folded(part);
        made = Key(root, folded) == nullptr;
        // A key that exists already keeps its name and values.
        if (made) State().state.registry[KeyName(root, folded)].name = part;
    } while (end != std::string::npos);
    return made;
}

// Does not look whether the key exists; the callers have just made or found it.
RegistryKey OpenHandle(RegistryRoot root, const std::string &path) {
    const RegistryKey handle = NextHandle();
    State().keys[handle] = OpenKey{root, Folded(path)};
    return handle;
}

// The common end of SystemRegSetText, SystemRegSetNumber and SystemRegSetRaw, so each of them
// counts as one "set value" call. The caller holds the lock.
int32_t SetValue(RegistryKey key, const std::string &name, uint32_t type, const std::string &data) {
    FakeKey *found = KeyOf(key);
    if (found == nullptr) return kAccessDenied;
    if (Fails(kFakeSetValue)) return kInjectedFailure;
    // Replaces name, type and data together. The folded index makes "Path" and "PATH" one value,
    // under the spelling written last.
    found->values[Folded(name)] = FakeValue{name, type, data};
    return kRegistryOk;
}

} // namespace

// ---- The fake's own controls ----------------------------------------------------

const char *FakeCallName(FakeCall kind) {
    // Indexed by the kind, so the names must stay in FakeCall's order. A kind added without a name
    // leaves a null pointer here, which the compiler accepts.
    static const char *const kNames[kFakeCallKinds] = {
        "create file", "write",     "move",         "delete",     "create folder", "remove folder",
        "create key",  "set value", "delete value", "delete key", "save link",
    };
    return kNames[kind];
}

void FakeReset() {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    Fake &fake = State();
    // Drops counts, planned failures, handles, the environment and the lists along with disk and
    // registry, so nothing carries over from one test to the next.
    fake = Fake();
    // These are answers for SystemShellFolders only; no folder is made on the disk for them, so a
    // test that needs one there adds it.
    fake.shell[kShellProgramFiles] = "C:\\Program Files";
    fake.shell[kShellAppData] = "C:\\Users\\Tester\\AppData\\Roaming";
    fake.shell[kShellLocalAppData] = "C:\\Users\\Tester\\AppData\\Local";
    fake.shell[kShellDesktop] = "C:\\Users\\Tester\\Desktop";
    fake.shell[kShellCommonDesktop] = "C:\\Users\\Public\\Desktop";
    fake.shell[kShellStartMenu] = "C:\\Users\\Tester\\Start Menu";
    fake.shell[kShellCommonStartMenu] = "C:\\ProgramData\\Start Menu";
    fake.shell[kShellCommonAppData] = "C:\\ProgramData";
}

// A copy, which later calls do not change: take one before a run, then pass it to FakeDifference
// or FakeRestore.
FakeSnapshot FakeState() {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    return State().state;
}

// Counters, planned failures and settings stay as they are.
void FakeRestore(const FakeSnapshot &snapshot) {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    Fake &fake = State();
    fake.state = snapshot;
    // Open handles name nodes of the state just replaced, so they all go; a later call with one of
    // them fails as with a closed handle.
    fake.files.clear();
    fake.archives.clear();
    fake.keys.clear();
}

// An empty result means that both states are equal, which is how a test proves that an undo was
// complete. Otherwise there is one line per difference: "gone" was only in `before`, "left" is
// only in `after`. Entries are matched by folded name and shown in their own spelling.
std::string FakeDifference(const FakeSnapshot &before, const FakeSnapshot &after) {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    std::string out;
    for (const auto &node : before.disk) {
        auto now = after.disk.find(node.first);
        if (now == after.disk.end()) {
            out += "gone: " + node.second.name + "\n";
        } else if (!(now->second == node.second)) {
            out += "changed: " + node.second.name + "\n";
        }
    }
    for (const auto &node : after.disk)
        if (before.disk.count(node.first) == 0) out += "left: " + node.second.name + "\n";
    for (const auto &key : before.registry) {
        auto now = after.registry.find(key.first);
        if (now == after.registry.end()) {
            out += "key gone: " + key.second.name + "\n";
        } else if (!(now->second == key.second)) {
            out += "key changed: " + key.second.name + "\n";
        }
    }
    for (const auto &key : after.registry)
        if (before.registry.count(key.first) == 0) out += "key left: " + key.second.name + "\n";
    return out;
}

// Sets the scene directly: missing parents are made, nothing is counted and no planned failure
// applies, unlike SystemCreateFolder. The path must begin with a drive root, as that is where the
// recursion ends.
void FakeAddFolder(const std::string &path) {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    const std::string folded = Folded(path);
    // An existing folder, a link included, is left untouched.
    if (IsRoot(folded) || FolderExists(folded)) return;
    // Folding keeps positions, so the folded parent's length cuts the original spelling: for
    // "C:\Apps\Demo" the parent "c:\apps" has 7 characters, which gives "C:\Apps".
    FakeAddFolder(path.substr(0, ParentOf(folded).size()));
    FakeNode node;
    node.name = path;
    node.folder = true;
    State().state.disk[folded] = node;
}

// Replaces whatever node is at the path. Folder links above it are not followed here, so a file
// behind a link has to be added by its real path for Node to find it.
void FakeAddFile(const std::string &path, const std::string &data) {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    const std::string folded = Folded(path);
    FakeAddFolder(path.substr(0, ParentOf(folded).size()));
    FakeNode node;
    node.name = path;
    node.data = data;
    State().state.disk[folded] = node;
}

// The target is stored as text and need not exist. DiskPath follows it for paths that go on below
// the link; the link itself stays a node of its own.
void FakeAddFolderLink(const std::string &path, const std::string &target) {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    const std::string folded = Folded(path);
    FakeAddFolder(path.substr(0, ParentOf(folded).size()));
    FakeNode node;
    node.name = path;
    node.folder = true;
    node.linkTarget = target;
    State().state.disk[folded] = node;
}

void FakeSetWideCommandLine(const std::string &line) {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    // A flag apart from the text, so that an empty line can be given as an answer too.
    State().hasWideCommandLine = true;
    State().wideCommandLine = line;
}

// Makes the keys above it as well, without counting as a "create key" call.
void FakeAddKey(RegistryRoot root, const std::string &path) {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    MakeKey(root, path);
}

void FakeAddTextValue(RegistryRoot root, const std::string &key, const std::string &name,
                      const std::string &text) {
    MakeKey(root, key);
    // The closing zero is part of the stored data, just as SystemRegSetText stores it, so both
    // ways of writing a text compare equal in a snapshot.
    Key(root, Folded(key))->values[Folded(name)] = FakeValue{name, kRegistryText, text + '\0'};
}

// Looks through folder links, but ignores open handles and counts nothing, so a test can check a
// file at any point of a run.
bool FakeReadFile(const std::string &path, std::string *data) {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    const FakeNode *node = Node(path);
    if (node == nullptr || node->folder) return false;
    *data = node->data;
    return true;
}

// Takes one byte off the end, the closing zero, without looking at the value's type. An empty text
// is stored as that one zero and reads back as "", while a value with no data at all gives false.
bool FakeReadTextValue(RegistryRoot root, const std::string &key, const std::string &name,
                       std::string *text) {
    const FakeKey *found = Key(root, Folded(key));
    if (found == nullptr) return false;
    auto value = found->values.find(Folded(name));
    if (value == found->values.end() || value->second.data.empty()) return false;
    *text = value->second.data.substr(0, value->second.data.size() - 1);
    return true;
}

uint32_t FakeCalls(FakeCall kind) {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    return State().calls[kind];
}

void FakeFailNth(FakeCall kind, uint32_t n) {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    Fake &fake = State();
    // Turns "the nth from now" into an absolute count: after 4 calls, n = 2 gives 6, so the next
    // call passes and the one after it fails. Zero cancels the plan for this kind; other kinds
    // keep theirs.
    fake.failAt[kind] = n == 0 ? 0 : fake.calls[kind] + n;
    // Cleared so that FakeFailed answers for this plan and not for an earlier one.
    fake.failed = false;
}

// Plays a process that dies in the middle of its work: what was changed before the nth call stays,
// and every counted change from that call on fails, so the run's own undo cannot work either. `n`
// counts from 1. There is one such plan at a time, unlike FakeFailNth's one per kind.
void FakeKillAt(FakeCall kind, uint32_t n) {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    Fake &fake = State();
    fake.killKind = kind;
    fake.killAt = fake.calls[kind] + n;
    fake.killed = false;
}

bool FakeKilled() {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    return State().killed;
}

// The state the next process finds: disk and registry as the killed run left them, and its handles
// closed, as the system does when a process ends. Counts go on, and failures planned with
// FakeFailNth stay in force.
void FakeRevive() {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    Fake &fake = State();
    fake.killed = false;
    fake.killKind = kFakeCallKinds;
    fake.files.clear();
    fake.archives.clear();
    fake.keys.clear();
}

// False after a run means that the run made fewer calls of that kind than the plan needed, which
// is how a test looping over n knows when to stop.
bool FakeFailed() {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    return State().failed;
}

void FakeSetProcessors(uint32_t count) {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    State().processors = count;
}

uint32_t FakeThreadsStarted() {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    return State().threads;
}

void FakeSetProgramPath(const std::string &path) {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    State().programPath = path;
}

void FakeSetLibraryPath(const std::string &path) {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    State().libraryPath = path;
}

uint32_t FakeLookups() {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    return State().lookups;
}

uint32_t FakeFlushes() {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    return State().flushes;
}

// Takes the path literally, without following links, and does nothing when no node is there.
void FakeSetFileTime(const std::string &path, uint64_t fileTime) {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    auto node = State().state.disk.find(Folded(path));
    if (node != State().state.disk.end()) node->second.modified = fileTime;
}

void FakeSetShellFolder(ShellFolder folder, const std::string &path) {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    State().shell[folder] = path;
}

// Refers to the live list, not a copy: later starts add to it and FakeReset empties it.
const std::vector<std::string> &FakeStarted() {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    return State().started;
}

const std::vector<std::string> &FakeLeftToRestart() {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    return State().leftToRestart;
}

// ---- The library and text --------------------------------------------------------

void SystemRestrictLibrarySearch() {}

void *SystemModuleInstance() { return nullptr; }

bool SystemLibraryPath(std::string *out) {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    *out = State().libraryPath;
    return !out->empty();
}

bool SystemWindowsNt() { return true; }

// Every text passes, so `false` and the text it would report have to be tested elsewhere.
bool SystemAnsiCheck(const std::string *const *, size_t, std::string *) { return true; }

uint32_t SystemCodePage() { return 1252; }

void SystemDebugOutput(const std::string &) {}

// ---- Files and folders -----------------------------------------------------------

SystemFile SystemOpenFile(const std::string &path, FileOpening opening) {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    Fake &fake = State();
    // The handle keeps the resolved path, so a file opened through a link and by its real path is
    // recognised as the same one by IsOpen.
    const std::string folded = DiskPath(path);
    FakeNode *node = Node(path);
    if (opening == kOpenForReading) {
        // Opening to read changes nothing, so it is not counted and goes on working after a kill.
        if (node == nullptr || node->folder || IsOpenUnshared(folded)) return kNoFile;
        const SystemFile handle = NextHandle();
        fake.files[handle] = OpenFile{folded, false, 0};
        return handle;
    }
    // An existing node is refused when it is a folder, when the file has to be new, or when any
    // handle is open on it; a missing one needs an existing parent. Fails comes after this, so
    // refused calls do not shift a test's count.
    if (node != nullptr ? node->folder || opening == kCreateNewFile || IsOpen(folded) : !CanMake(folded))
        return kNoFile;
    if (Fails(kFakeCreateFile)) return kNoFile;
    // Makes the node when it is missing. `node` was looked up before, so it still tells a new file
    // from one being overwritten, which keeps its spelling and time and loses its data.
    FakeNode &made = fake.state.disk[folded];
    if (node == nullptr) made.name = path;
    made.data.clear();
    const SystemFile handle = NextHandle();
    fake.files[handle] = OpenFile{folded, true, 0, opening != kCreateNewFile};
    return handle;
}

bool SystemWriteFile(SystemFile file, const void *data, uint32_t count) {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    auto open = State().files.find(file);
    if (open == State().files.end() || !open->second.writing) return false;
    if (Fails(kFakeWrite)) return false;
    // The node is sure to be there: a file with an open handle can be neither moved nor deleted
    // through the seam.
    FakeNode &node = State().state.disk[open->second.path];
    node.data.append(static_cast<const char *>(data), count);
    return true;
}

bool SystemReadFile(SystemFile file, void *data, uint32_t count) {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    auto open = State().files.find(file);
    if (open == State().files.end()) return false;
    const std::string &bytes = State().state.disk[open->second.path].data;
    // All or nothing: with 10 bytes and the position at 8, asking for 4 fails and the position
    // stays at 8, while asking for 2 succeeds.
    if (open->second.position + count > bytes.size()) return false;
    bytes.copy(static_cast<char *>(data), count, open->second.position);
    open->second.position += count;
    return true;
}

bool SystemFileSize(SystemFile file, uint32_t *size) {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    auto open = State().files.find(file);
    if (open == State().files.end()) return false;
    *size = static_cast<uint32_t>(State().state.disk[open->second.path].data.size());
    return true;
}

bool SystemSetFileTime(SystemFile file, uint64_t fileTime) {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    auto open = State().files.find(file);
    // Setting a time is no counted kind and does not pass through Fails, so the kill is tested
    // here; otherwise a dead run could still change the disk.
    if (open == State().files.end() || !open->second.writing || State().killed) return false;
    State().state.disk[open->second.path].modified = fileTime;
    return true;
}

bool SystemFlushFile(SystemFile file) {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    auto open = State().files.find(file);
    if (open == State().files.end() || !open->second.writing) return false;
    // Written data is in the node at once, so a flush has nothing to do but be counted.
    ++State().flushes;
    return true;
}

bool SystemFileWriteTime(const std::string &path, uint64_t *fileTime) {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    const FakeNode *node = Node(path);
    if (node == nullptr || node->folder) return false;
    *fileTime = node->modified;
    return true;
}

// False for a handle that is not open, a second close included. Until the close, the file cannot
// be moved, deleted or overwritten.
bool SystemCloseFile(SystemFile file) {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    return State().files.erase(file) == 1;
}

uint32_t SystemFileAttributes(const std::string &path) {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    ++State().lookups;
    // A root has no node, so without this test it would be reported as missing.
    if (IsRoot(DiskPath(path))) return kFolderAttribute;
    const FakeNode *node = Node(path);
    if (node == nullptr) return kNoAttributes;
    // A link answers as a folder with the reparse flag added, by which a caller can tell it from a
    // real folder before going into it.
    if (!node->linkTarget.empty()) return kFolderAttribute | kReparseAttribute;
    return node->folder ? kFolderAttribute : 0x80; // FILE_ATTRIBUTE_NORMAL
}

bool SystemClearAttributes(const std::string &path) {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    // The fake keeps no attributes, so there is nothing to clear and only a missing path fails.
    return Node(path) != nullptr;
}

bool SystemCreateFolder(const std::string &path) {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    const std::string folded = DiskPath(path);
    if (!CanMake(folded) || Fails(kFakeCreateFolder)) return false;
    FakeNode node;
    node.name = path;
    node.folder = true;
    State().state.disk[folded] = node;
    return true;
}

// The folder must be empty. For a folder link only the link goes, since DiskPath does not follow
// the last name; the target and its files stay.
bool SystemRemoveFolder(const std::string &path) {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    const std::string folded = DiskPath(path);
    const FakeNode *node = Node(path);
    if (node == nullptr || !node->folder || HasChildren(folded) || Fails(kFakeRemoveFolder)) return false;
    State().state.disk.erase(folded);
    return true;
}

// For files only, and never over an existing one: CanMake wants the target name free, so the
// caller has to set an old file aside first.
bool SystemMoveFile(const std::string &from, const std::string &to) {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    const std::string source = DiskPath(from), target = DiskPath(to);
    const FakeNode *node = Node(from);
    if (node == nullptr || node->folder || IsOpen(source) || !CanMake(target) || Fails(kFakeMove))
        return false;
    // Copied before the erase, because `node` points into the entry that is about to go. Data and
    // time travel along; the name takes the new spelling.
    FakeNode moved = *node;
    moved.name = to;
    State().state.disk.erase(source);
    State().state.disk[target] = moved;
    return true;
}

bool SystemDeleteFile(const std::string &path) {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    const std::string folded = DiskPath(path);
    const FakeNode *node = Node(path);
    if (node == nullptr || node->folder || IsOpen(folded) || Fails(kFakeDelete)) return false;
    State().state.disk.erase(folded);
    return true;
}

bool SystemCopyNewFile(const std::string &from, const std::string &to) {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    const FakeNode *node = Node(from);
    const std::string target = DiskPath(to);
    // Counts as a "create file" call, together with SystemOpenFile's writing modes, so a test's
    // nth file may be a copy.
    if (node == nullptr || node->folder || !CanMake(target) || Fails(kFakeCreateFile)) return false;
    FakeNode copy = *node;
    copy.name = to;
    State().state.disk[target] = copy;
    return true;
}

bool SystemSameFile(const std::string &a, const std::string &b) {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    // Two spellings or a path through a link match once resolved. A missing file is not the same
    // as anything, itself included.
    return DiskPath(a) == DiskPath(b) && Node(a) != nullptr;
}

bool SystemFullPath(const std::string &path, std::string *out) {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    // Takes absolute paths with a drive and returns them unchanged; relative ones are refused, as
    // no current folder is applied.
    if (path.size() < kRootLength || path[1] != ':' || (path[2] != '\\' && path[2] != '/')) return false;
    *out = path;
    return true;
}

bool SystemWideCommandLine(std::string *out) {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    if (!State().hasWideCommandLine) return false;
    *out = State().wideCommandLine;
    return true;
}

bool SystemProgramPath(std::string *out) {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    *out = State().programPath;
    return true;
}

bool SystemTempFolder(std::string *out) {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    *out = "C:\\Temp\\";
    return true;
}

bool SystemSystemFolder(std::string *out) {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    *out = "C:\\Windows\\System32";
    return true;
}

bool SystemWindowsFolder(std::string *out) {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    *out = "C:\\Windows";
    return true;
}

bool SystemDeleteAtRestart(const std::string &path) {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    // Only noted: the file stays on the disk. SystemDeleteAtStartUp9x adds to the same list.
    State().leftToRestart.push_back(path);
    return true;
}

bool SystemDeleteAtStartUp9x(const std::string &path) {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    State().leftToRestart.push_back(path);
    return true;
}

// ---- The archive's volumes --------------------------------------------------------

int32_t SystemOpenArchive(const std::string &path) {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    const FakeNode *node = Node(path);
    if (node == nullptr || node->folder) return kNoArchive;
    const int32_t handle = static_cast<int32_t>(NextHandle());
    State().archives[handle] = OpenFile{DiskPath(path), false, 0};
    return handle;
}

bool SystemSeekArchive(int32_t archive, int32_t offset) {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    auto open = State().archives.find(archive);
    if (open == State().archives.end() || offset < 0) return false;
    // A position past the end is accepted; the next read then gives 0 bytes.
    open->second.position = static_cast<size_t>(offset);
    return true;
}

// Unlike SystemReadFile, this may return less than asked: with 10 bytes and the position at 8, a
// request for 4 gives 2. Zero means the end, and -1 a handle that is not open.
int32_t SystemReadArchive(int32_t archive, void *data, uint32_t count) {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    auto open = State().archives.find(archive);
    if (open == State().archives.end()) return -1;
    const std::string &bytes = State().state.disk[open->second.path].data;
    // Needed before the copy, as std::string::copy does not accept a position beyond the string's
    // size.
    if (open->second.position >= bytes.size()) return 0;
    const size_t got = bytes.copy(static_cast<char *>(data), count, open->second.position);
    open->second.position += got;
    return static_cast<int32_t>(got);
}

void SystemCloseArchive(int32_t archive) {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    State().archives.erase(archive);
}

// ---- Processes, time and threads --------------------------------------------------

bool SystemStartHidden(const std::string &program, const std::string &line, const std::string &) {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    // Nothing runs; program and line are joined by one space for FakeStarted.
    State().started.push_back(program + " " + line);
    return true;
}

void SystemSleep(uint32_t milliseconds) {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    // The clock moves here and nowhere else. Nothing really waits, so a retry loop with a time
    // limit runs through at once and gives the same result every time.
    State().ticks += milliseconds;
}

uint32_t SystemTicks() {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    return State().ticks;
}

uint32_t SystemProcessorCount() {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    return State().processors;
}

// An auto-reset event: a wait takes the signal it finds and clears it.
struct FakeEvent {
    // Its own lock and not the state's: a thread waiting here must not keep the others from using
    // the disk.
    std::mutex lock;
    std::condition_variable changed;
    // Remembers a signal that comes before the wait. Two signals without a wait between them count
    // as one.
    bool signaled = false;
};

SystemEvent SystemCreateEvent() { return reinterpret_cast<SystemEvent>(new FakeEvent); }

void SystemSetEvent(SystemEvent event) {
    FakeEvent *e = reinterpret_cast<FakeEvent *>(event);
    const std::lock_guard<std::mutex> hold(e->lock);
    e->signaled = true;
    e->changed.notify_one();
}

void SystemWaitEvent(SystemEvent event) {
    FakeEvent *e = reinterpret_cast<FakeEvent *>(event);
    std::unique_lock<std::mutex> hold(e->lock);
    // The condition lets a wait return at once when the signal is already there, and puts the
    // thread back to sleep when it wakes without one.
    e->changed.wait(hold, [e] { return e->signaled; });
    e->signaled = false;
}

// No thread may still be waiting on the event or about to signal it.
void SystemCloseEvent(SystemEvent event) { delete reinterpret_cast<FakeEvent *>(event); }

// The handle owns a std::thread on the heap, which SystemJoinThread frees, so each started thread
// has to be joined exactly once.
SystemThread SystemStartThread(void (*main)(void *), void *argument) {
    {
        const std::lock_guard<std::recursive_mutex> hold(Lock());
        ++State().threads;
    }
    return reinterpret_cast<SystemThread>(new std::thread(main, argument));
}

void SystemJoinThread(SystemThread thread) {
    std::thread *t = reinterpret_cast<std::thread *>(thread);
    // Must come before the delete: destroying a std::thread that has not been joined ends the
    // program.
    t->join();
    delete t;
}

// The memory is zeroed, and must go back through SystemFree, which matches calloc.
void *SystemAllocate(size_t bytes) { return calloc(1, bytes); }

void SystemFree(void *memory) { free(memory); }

// ---- The registry -------------------------------------------------------------------

int32_t SystemRegCreateKey(RegistryRoot root, const std::string &path, bool, RegistryKey *out,
                           bool *created) {
    // Opening a key that exists is no change, so it is neither counted nor made to fail. Parents
    // made on the way belong to the same single call.
    if (Key(root, Folded(path)) == nullptr && Fails(kFakeCreateKey)) return kInjectedFailure;
    const bool made = MakeKey(root, path);
    if (created != nullptr) *created = made;
    *out = OpenHandle(root, path);
    return kRegistryOk;
}

int32_t SystemRegOpenKey(RegistryRoot root, const std::string &path, bool, RegistryKey *out) {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    if (Key(root, Folded(path)) == nullptr) return kRegistryNotFound;
    *out = OpenHandle(root, path);
    return kRegistryOk;
}

void SystemRegCloseKey(RegistryKey key) {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    State().keys.erase(key);
}

int32_t SystemRegDeleteKey(RegistryRoot root, const std::string &path) {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    const std::string folded = Folded(path);
    if (Key(root, folded) == nullptr) return kRegistryNotFound;
    // Subkeys have to be deleted first, from the bottom up; the key's values go with it.
    if (KeyHasChildren(root, folded)) return kAccessDenied;
    if (Fails(kFakeDeleteKey)) return kInjectedFailure;
    State().state.registry.erase(KeyName(root, folded));
    return kRegistryOk;
}

int32_t SystemRegDeleteValue(RegistryKey key, const std::string &name) {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    FakeKey *found = KeyOf(key);
    if (found == nullptr) return kAccessDenied;
    if (found->values.count(Folded(name)) == 0) return kRegistryNotFound;
    if (Fails(kFakeDeleteValue)) return kInjectedFailure;
    found->values.erase(Folded(name));
    return kRegistryOk;
}

int32_t SystemRegSetText(RegistryKey key, const std::string &name, uint32_t type, const std::string &text) {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    return SetValue(key, name, type, text + '\0');
}

int32_t SystemRegSetNumber(RegistryKey key, const std::string &name, uint32_t number) {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    std::string bytes(4, '\0');
    // Stores the lowest byte first, as Windows does: 300 is 0x12C and becomes the bytes 2C 01 00
    // 00.
    for (int i = 0; i < 4; ++i) bytes[static_cast<size_t>(i)] = static_cast<char>((number >> (8 * i)) & 0xFF);
    return SetValue(key, name, kRegistryNumber, bytes);
}

// Gives the data exactly as stored, a text's closing zero included, so passing type and data to
// SystemRegSetRaw puts the old value back unchanged.
int32_t SystemRegQueryRaw(RegistryKey key, const std::string &name, uint32_t *type, std::string *data) {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    const FakeKey *found = KeyOf(key);
    if (found == nullptr) return kAccessDenied;
    auto value = found->values.find(Folded(name));
    if (value == found->values.end()) return kRegistryNotFound;
    *type = value->second.type;
    *data = value->second.data;
    return kRegistryOk;
}

int32_t SystemRegSetRaw(RegistryKey key, const std::string &name, uint32_t type, const std::string &data) {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    return SetValue(key, name, type, data);
}

bool SystemRegQueryText(RegistryKey key, const std::string &name, std::string *text) {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    uint32_t type = 0;
    std::string data;
    // An expandable text is refused here; SystemRegQueryLongText takes both kinds.
    if (SystemRegQueryRaw(key, name, &type, &data) != kRegistryOk || type != kRegistryText) return false;
    while (!data.empty() && data.back() == '\0') data.pop_back();
    *text = data;
    return true;
}

int32_t SystemRegQueryLongText(RegistryKey key, const std::string &name, uint32_t *type, std::string *text) {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    std::string data;
    const int32_t result = SystemRegQueryRaw(key, name, type, &data);
    if (result != kRegistryOk) return result;
    // The type has been filled in by then, so on kRegistryOtherType the caller can see what the
    // value is, while the text is left untouched.
    if (*type != kRegistryText && *type != kRegistryExpandText) return kRegistryOtherType;
    while (!data.empty() && data.back() == '\0') data.pop_back();
    *text = data;
    return kRegistryOk;
}

void SystemBroadcastEnvironment() {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    ++State().broadcasts;
}

bool SystemEnvironmentValue(const std::string &name, std::string *value) {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    auto found = State().environment.find(name);
    // An empty variable counts as not set. Names are matched in their exact spelling, unlike paths
    // and registry names.
    if (found == State().environment.end() || found->second.empty()) return false;
    *value = found->second;
    return true;
}

void FakeSetEnvironment(const std::string &name, const std::string &value) {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    State().environment[name] = value;
}

bool SystemSetCurrentFolder(const std::string &folder) {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    if (!SystemIsFolder(folder)) return false;
    State().currentFolder = folder;
    return true;
}

const std::string &FakeCurrentFolder() {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    return State().currentFolder;
}

uint32_t SystemWindowsVersion() {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    return State().windowsVersion;
}

void FakeSetWindowsVersion(uint32_t version) {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    State().windowsVersion = version;
}

void SystemNotifyAssociations() {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    ++State().associationNotices;
}

uint32_t FakeAssociationNotices() {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    return State().associationNotices;
}

uint32_t FakeBroadcasts() {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    return State().broadcasts;
}

bool SystemRegKeyIsEmpty(RegistryRoot root, const std::string &path) {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    const std::string folded = Folded(path);
    const FakeKey *found = Key(root, folded);
    // A key that does not exist gives false, so a caller that deletes empty keys is not sent after
    // a missing one.
    return found != nullptr && found->values.empty() && !KeyHasChildren(root, folded);
}

// ---- Shell links and folders ------------------------------------------------------------

bool SystemBeginLinks(bool *started) {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    *started = true;
    return true;
}

void SystemEndLinks(bool) {}

bool SystemSaveLink(const LinkTexts &link) {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    const std::string folded = DiskPath(link.path);
    // The link must not exist yet, so an older one at the path has to be moved away before.
    if (!CanMake(folded) || Fails(kFakeSaveLink)) return false;
    FakeNode node;
    node.name = link.path;
    // Target and arguments become the file's text, so a test can check them with FakeReadFile and
    // a changed link shows in FakeDifference.
    node.data = "link " + link.target + " " + link.arguments;
    State().state.disk[folded] = node;
    return true;
}

void SystemShellFolders(const bool (&wanted)[kShellFolderCount], std::string (&answers)[kShellFolderCount]) {
    const std::lock_guard<std::recursive_mutex> hold(Lock());
    // Every entry is written: folders not asked for come back empty, whatever the array held
    // before.
    for (int folder = 0; folder < kShellFolderCount; ++folder)
        answers[folder] = wanted[folder] ? State().shell[folder] : std::string();
}
