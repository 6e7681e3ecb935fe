#include "platform/dbase/table.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>
#include <optional>
#include <system_error>
#include <unordered_map>

#include "platform/dbase/dbf_format.h"
#include "platform/dbase/decimal.h"
#include "platform/dbase/field_value.h"
#include "platform/dbase/mdx.h"
#include "platform/os/error.h"
#include "platform/os/file_lock.h"
#include "platform/os/files.h"
#include "platform/os/local_time.h"
#include "platform/os/paths.h"
#include "platform/os/text.h"

// Locking: the .DBF alone carries the lock, and it stands for the table and its .MDX. The
// locks are advisory (open file description locks): they exclude the handles of this engine,
// in this process and in others, but not a program that opens the files without asking, such
// as a host running under Wine.
namespace orvida::dbase {
namespace {

using internal::Flavor;
using internal::TableLayout;

constexpr char kEndOfFile = 0x1A;
constexpr char kDeleted = '*';
// How much of a table's rows one read takes in when it is opened or scanned in order.
constexpr std::size_t kReadAheadBytes = std::size_t{1} << 20;
// How much a read of a row away from the others takes in: rows asked for out of order (a
// filter's matches spread over a large table) cost a small read each, not a large one.
constexpr std::size_t kScatteredReadBytes = std::size_t{1} << 12;

// Field and tag names are ASCII: the user's locale has no say in them (and asking it for every
// field of every row costs more than the rest of the lookup).
std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

bool SameAscii(std::string_view a, std::string_view b) { return Upper(a) == Upper(b); }

// `upper` (already upper case) equals `name` ignoring ASCII case, without building a string.
bool EqualsUpper(std::string_view upper, std::string_view name) {
  if (upper.size() != name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != upper[i]) return false;
  }
  return true;
}

os::LocalDate Today() { return os::ToLocalDate(std::chrono::system_clock::now()); }

std::filesystem::path FolderOf(const std::filesystem::path& file) {
  return file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
}

// The .MDX beside a .DBF: "<stem>.MDX" in any letter case.
std::optional<std::filesystem::path> FindMdx(const std::filesystem::path& dbf) {
  return os::FindEntryIgnoreCase(FolderOf(dbf), os::Utf8Of(dbf.stem()) + ".MDX");
}

// The name a new .MDX gets: its extension in the letter case of the .DBF's.
std::filesystem::path NewMdxPath(const std::filesystem::path& dbf) {
  const std::string ext = os::Utf8Of(dbf.extension());
  const bool lower = !ext.empty() && std::islower(static_cast<unsigned char>(ext.back()));
  std::filesystem::path mdx = dbf;
  mdx.replace_extension(lower ? ".mdx" : ".MDX");
  return mdx;
}

// How a message names the .MDX of a table shown as `shown_name`.
std::string ShownMdx(const std::string& shown_name) {
  const std::size_t dot = shown_name.find_last_of('.');
  const std::size_t sep = shown_name.find_last_of("\\/");
  if (dot == std::string::npos || (sep != std::string::npos && dot < sep))
    return shown_name + ".MDX";
  return shown_name.substr(0, dot) + ".MDX";
}

// How a tag this engine keeps up to date finds the place of a new key: the field it is made
// from and, for numeric tags, the value of every key in index order.
struct TagKeys {
  std::size_t field = 0;
  std::vector<internal::Decimal> numbers;
};

void ValidateDefinition(const std::vector<FieldDef>& fields, const std::vector<IndexDef>& indexes,
                        const std::string& shown_name) {
  auto bad = [&](const std::string& why) {
    return Error("No se puede crear la tabla " + shown_name + ": " + why);
  };
  if (fields.empty()) throw bad("no tiene campos");
  std::vector<std::string> seen;
  for (const FieldDef& f : fields) {
    const bool valid_name = !f.name.empty() && f.name.size() <= 10 &&
                            std::isalpha(static_cast<unsigned char>(f.name[0])) &&
                            std::all_of(f.name.begin(), f.name.end(), [](char c) {
                              return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
                            });
    if (!valid_name) throw bad("el nombre de campo '" + f.name + "' no es válido");
    if (std::find(seen.begin(), seen.end(), Upper(f.name)) != seen.end()) {
      throw bad("el campo " + f.name + " aparece dos veces");
    }
    seen.push_back(Upper(f.name));
    if (f.type == FieldType::kText && (f.size < 1 || f.size > 254)) {
      throw bad("el campo " + f.name + " mide " + std::to_string(f.size) +
                " caracteres; se admiten de 1 a 254");
    }
  }
  std::vector<std::string> tags;
  for (const IndexDef& index : indexes) {
    if (index.name.empty() || index.name.size() > 10) {
      throw bad("el nombre de índice '" + index.name + "' no es válido");
    }
    if (std::find(tags.begin(), tags.end(), Upper(index.name)) != tags.end()) {
      throw bad("el índice " + index.name + " aparece dos veces");
    }
    tags.push_back(Upper(index.name));
    const auto field = std::find_if(fields.begin(), fields.end(), [&](const FieldDef& f) {
      return SameAscii(f.name, index.field);
    });
    if (field == fields.end())
      throw bad("el índice " + index.name + " usa el campo " + index.field + ", que no existe");
    if (field->type == FieldType::kLogical ||
        (field->type == FieldType::kText && field->size > 100)) {
      throw bad("no se puede indexar el campo " + field->name);
    }
  }
}

}  // namespace

struct Table::Impl {
  std::filesystem::path dbf_path;
  std::string shown_name;
  OpenMode mode = OpenMode::kShared;
  bool open = false;
  os::LockedFile lock;
  os::File write_file;  // shared handles write through a handle of their own
  TableLayout layout;
  std::vector<FieldInfo> fields;                               // without FoxPro's hidden fields
  std::unordered_map<std::string, std::size_t> field_by_name;  // upper-case name -> layout index
  // The same, in field order: a table has few fields and every Set... and Get... looks one up,
  // so a scan that builds no string beats the map.
  std::vector<std::pair<std::string, std::size_t>> field_names;
  // The rows in memory: `window` holds the complete rows from `window_first` on. Rows are only
  // ever appended, so a row read again from the file is the row that was there before.
  mutable std::string window;
  mutable std::uint32_t window_first = 0;
  std::uint32_t rows = 0;
  std::uint32_t rows_at_open = 0;

  // What the cursor walks: row numbers (0-based) in natural or index order, filtered. `view`
  // points at one of the lists below, so that switching a filter costs no copy of the table.
  std::vector<std::uint32_t> natural;  // the live rows in the order they were appended
  std::vector<std::uint32_t> index_view;
  const std::vector<std::uint32_t>* view = &natural;
  std::size_t position = 0;
  bool eof = true;

  std::optional<std::string> index_tag;
  std::vector<std::uint32_t> index_order;

  std::optional<std::size_t> filter_field;
  std::string filter_value;
  bool filtered = false;
  // Per field: each value's rows in natural order, built at the first filter on that field.
  std::unordered_map<std::size_t, std::unordered_map<std::string, std::vector<std::uint32_t>>>
      rows_by_value;

  bool appending = false;
  std::string pending;
  std::string blank;  // an empty row, copied into `pending` by every Append
  bool prepared_for_writing = false;
  std::optional<std::filesystem::path> mdx_path;  // the index this handle keeps up to date
  os::File mdx_file;
  // The production index as this handle rewrites it at every Post: one content per tag,
  // entries in index order, and beside it what places new keys.
  std::vector<internal::TagContent> mdx_tags;
  std::vector<TagKeys> tag_keys;

  // Valid until the next call: another row may replace the window it points into.
  std::string_view Row(std::uint32_t row) const {
    const std::size_t length = layout.record_length;
    if (row >= window_first && row - window_first < window.size() / length) {
      return std::string_view(window).substr((row - window_first) * length, length);
    }
    if (held_rows > 0 && row >= first_held && row - first_held < held_rows) {
      return std::string_view(held).substr((row - first_held) * length, length);
    }
    LoadRows(row);
    return std::string_view(window).substr(0, length);
  }

  // Replaces the window by rows of the file from `row` on: a large block when `row` continues
  // the window (a scan in order), a small one otherwise.
  void LoadRows(std::uint32_t row) const {
    const std::size_t length = layout.record_length;
    const bool scan = row == window_first + window.size() / length;
    const std::uint32_t on_disk = held_rows > 0 ? first_held : rows;
    const std::size_t count =
        row < on_disk
            ? std::min<std::size_t>(
                  std::max<std::size_t>(1, (scan ? kReadAheadBytes : kScatteredReadBytes) / length),
                  on_disk - row)
            : 0;
    window.resize(count * length);
    const std::size_t got =
        count == 0 ? 0
                   : lock.file().ReadInto(layout.header_length + std::uint64_t{row} * length,
                                          window.data(), window.size());
    // The complete rows read; the one asked for must be among them.
    window.resize(got / length * length);
    window_first = row;
    if (window.empty()) {
      window_first = 0;
      throw Error("La tabla " + shown_name + " ha sido truncada por otro programa");
    }
  }

  // Keeps a row just posted in memory while the window continues to it and has room.
  void KeepPosted(std::uint32_t row, std::string_view record) {
    if (window.empty()) window_first = row;
    if (row != window_first + window.size() / layout.record_length) return;
    if (window.size() + record.size() > kRowWindowBytes) return;
    window += record;
  }
  bool Deleted(std::uint32_t row) const { return Row(row)[0] == kDeleted; }

  void RequireOpen() const {
    if (!open) throw Error("La tabla " + shown_name + " no está abierta");
  }

  void RequireAppending(std::string_view field) const {
    RequireOpen();
    if (!appending) {
      throw Error("No se puede escribir el campo " + std::string(field) + " de la tabla " +
                  shown_name + ": no hay ninguna fila nueva (falta Append)");
    }
  }

  std::size_t FieldIndex(std::string_view name) const {
    RequireOpen();
    for (const auto& [upper, index] : field_names) {
      if (EqualsUpper(upper, name)) return index;  // the first one wins
    }
    throw Error("La tabla " + shown_name + " no tiene el campo " + std::string(name));
  }

  const internal::FieldLayout& Field(std::string_view name) const {
    return layout.fields[FieldIndex(name)];
  }

  // The row the Get... calls read: the one being appended, else the cursor's.
  std::optional<std::string_view> CurrentRecord() const {
    if (appending) return std::string_view(pending);
    if (view->empty()) return std::nullopt;
    return Row((*view)[position]);
  }

  const std::unordered_map<std::string, std::vector<std::uint32_t>>& ValueMap(std::size_t field) {
    auto found = rows_by_value.find(field);
    if (found != rows_by_value.end()) return found->second;
    auto& map = rows_by_value[field];
    for (std::uint32_t row = 0; row < rows; ++row) {
      if (!Deleted(row)) {
        map[internal::FieldText(layout.flavor, layout.fields[field], Row(row))].push_back(row);
      }
    }
    return map;
  }

  bool Matches(std::uint32_t row) const {
    return internal::FieldText(layout.flavor, layout.fields[*filter_field], Row(row)) ==
           filter_value;
  }

  void RebuildNatural() {
    natural.clear();
    natural.reserve(rows);
    for (std::uint32_t row = 0; row < rows; ++row) {
      if (!Deleted(row)) natural.push_back(row);
    }
  }

  void RebuildView() {
    static const std::vector<std::uint32_t> kNone;
    const bool filtering = filtered && filter_field.has_value();
    if (index_tag) {
      index_view.clear();
      for (std::uint32_t row : index_order) {
        if (!filtering || Matches(row)) index_view.push_back(row);
      }
      view = &index_view;
    } else if (filtering) {
      const auto& map = ValueMap(*filter_field);
      const auto found = map.find(filter_value);
      view = found != map.end() ? &found->second : &kNone;
    } else {
      view = &natural;
    }
  }

  void MoveFirst() {
    position = 0;
    eof = view->empty();
  }

  // The rows of `tag`, in its order, read from the .MDX on disk.
  std::vector<std::uint32_t> ReadIndexOrder(const std::string& tag) const {
    const std::optional<std::filesystem::path> mdx = FindMdx(dbf_path);
    if (!mdx) {
      throw Error("La tabla " + shown_name + " no tiene el índice " + tag + ": no existe " +
                  ShownMdx(shown_name));
    }
    const std::string shown_mdx = ShownMdx(shown_name);
    const std::string bytes = os::File::Open(*mdx, os::FileAccess::kRead, shown_mdx).ReadAll();
    const internal::MdxFile file = internal::ParseMdx(bytes, shown_mdx);
    const auto found =
        std::find_if(file.tags.begin(), file.tags.end(),
                     [&](const internal::MdxTag& t) { return SameAscii(t.name, tag); });
    if (found == file.tags.end()) {
      throw Error("La tabla " + shown_name + " no tiene el índice " + tag);
    }
    std::vector<std::uint32_t> order;
    for (const auto& entry : internal::ReadTagEntries(bytes, file, *found, shown_mdx)) {
      const std::uint32_t record = entry.second;
      if (record >= 1 && record <= rows && !Deleted(record - 1)) order.push_back(record - 1);
    }
    return order;
  }

  // The key of `record` in a tag: its bytes and, for a numeric key, its value.
  std::pair<std::string, internal::Decimal> KeyOf(const internal::TagContent& tag,
                                                  const TagKeys& keys,
                                                  std::string_view record) const {
    const internal::FieldLayout& field = layout.fields[keys.field];
    if (tag.key_type == 'N') {
      // A blank or unreadable number is indexed as 0, as dBase evaluates it.
      const internal::Decimal number =
          internal::ParseDecimal(internal::FieldText(layout.flavor, field, record))
              .value_or(internal::Decimal{});
      const internal::NumericKey key = internal::EncodeNumericKey(number);
      return {std::string(key.begin(), key.end()), number};
    }
    std::string key(record.substr(field.offset, static_cast<std::size_t>(field.info.length)));
    key.resize(static_cast<std::size_t>(tag.key_length), ' ');
    return {key, internal::Decimal{}};
  }

  // Places the key of row `row` (0-based) after every key not greater than it, so that equal
  // keys keep the order of their rows.
  void InsertKey(std::size_t t, std::uint32_t row) {
    internal::TagContent& tag = mdx_tags[t];
    TagKeys& keys = tag_keys[t];
    auto [key, number] = KeyOf(tag, keys, Row(row));
    std::size_t at = 0;
    if (tag.key_type == 'N') {
      at = static_cast<std::size_t>(
          std::upper_bound(keys.numbers.begin(), keys.numbers.end(), number,
                           [](const internal::Decimal& a, const internal::Decimal& b) {
                             return internal::CompareDecimal(a, b) < 0;
                           }) -
          keys.numbers.begin());
      keys.numbers.insert(keys.numbers.begin() + static_cast<std::ptrdiff_t>(at), number);
    } else {
      at = static_cast<std::size_t>(
          std::upper_bound(tag.entries.begin(), tag.entries.end(), key,
                           [](const std::string& k, const auto& e) { return k < e.first; }) -
          tag.entries.begin());
    }
    tag.entries.insert(tag.entries.begin() + static_cast<std::ptrdiff_t>(at),
                       {std::move(key), row + 1});
  }

  // Loads the definitions of the production index's tags so that every Post can rewrite it.
  // A tag whose key this engine cannot compute stops the writing before anything is written.
  void PrepareForWriting() {
    if (prepared_for_writing) return;
    for (const internal::FieldLayout& field : layout.fields) {
      if (field.info.type == '+') {
        throw Error("No se pueden añadir filas a la tabla " + shown_name +
                    ": su campo autoincremental " + field.info.name + " no se sabe mantener");
      }
    }
    if (mode == OpenMode::kShared) {
      write_file = os::File::Open(dbf_path, os::FileAccess::kReadWrite, shown_name);
    }
    if (layout.production_index) mdx_path = FindMdx(dbf_path);
    if (mdx_path) {
      const std::string shown_mdx = ShownMdx(shown_name);
      mdx_file = os::File::Open(*mdx_path, os::FileAccess::kReadWrite, shown_mdx);
      const internal::MdxFile file = internal::ParseMdx(mdx_file.ReadAll(), shown_mdx);
      mdx_tags.clear();
      tag_keys.clear();
      std::vector<std::size_t> key_fields;
      for (const internal::MdxTag& t : file.tags) {
        const auto found = field_by_name.find(Upper(t.expression));
        const FieldInfo* field =
            found == field_by_name.end() ? nullptr : &layout.fields[found->second].info;
        const bool numeric = field && t.key_type == 'N' && t.key_length == 12 &&
                             (field->type == 'N' || field->type == 'F');
        const bool text =
            field && t.key_type == 'C' && field->type == 'C' && t.key_length == field->length;
        if (t.descending || t.unique || !(numeric || text)) {
          throw Error("No se pueden añadir filas a la tabla " + shown_name + ": su índice " +
                      t.name + " (" + t.expression + ") no se sabe mantener");
        }
        key_fields.push_back(found->second);
      }
      for (std::size_t i = 0; i < file.tags.size(); ++i) {
        internal::TagContent tag;
        tag.name = file.tags[i].name;
        tag.expression = file.tags[i].expression;
        tag.key_type = file.tags[i].key_type;
        tag.key_length = file.tags[i].key_length;
        mdx_tags.push_back(std::move(tag));
        tag_keys.push_back(TagKeys{key_fields[i], {}});
        for (std::uint32_t row = 0; row < rows; ++row) InsertKey(i, row);
      }
    }
    prepared_for_writing = true;
  }

  os::File& WriteFile() { return mode == OpenMode::kExclusive ? lock.file() : write_file; }

  // Takes in rows that another shared handle appended since this one read the file, so that
  // a new row never overwrites one.
  void CatchUp() {
    const os::File& file = WriteFile();
    const std::string head = file.ReadAt(0, 8);
    if (head.size() < 8)
      throw Error("La tabla " + shown_name + " ha sido truncada por otro programa");
    const std::uint64_t size = file.Size();
    const std::uint64_t stored =
        size > layout.header_length ? (size - layout.header_length) / layout.record_length : 0;
    const auto on_disk =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(internal::ReadU32(head, 4), stored));
    if (on_disk <= rows) return;
    // The new rows are read from the file as they are asked for.
    const std::uint32_t first_new = rows;
    rows = on_disk;
    for (std::size_t t = 0; t < mdx_tags.size(); ++t) {
      for (std::uint32_t row = first_new; row < rows; ++row) InsertKey(t, row);
    }
    rows_by_value.clear();
    RebuildNatural();
    RebuildView();
  }

  // Rows posted but not yet written (write-behind): `held` holds rows `first_held` on, and the
  // .MDX lacks their keys while `mdx_behind` is set.
  std::size_t write_behind = 0;
  std::function<void()> before_post;  // SetBeforePost
  std::string held;
  std::uint32_t first_held = 0;
  std::size_t held_rows = 0;
  bool mdx_behind = false;

  void WriteHeld() {
    if (!held.empty()) {
      os::File& file = WriteFile();
      // The end-of-file mark goes out in the same write, without copying the rows for it.
      held.push_back(kEndOfFile);
      try {
        file.WriteAt(layout.header_length + std::uint64_t{first_held} * layout.record_length, held);
      } catch (...) {
        held.pop_back();
        throw;
      }
      held.pop_back();
      const os::LocalDate today = Today();
      file.WriteAt(1, internal::DateAndCount(today.year, today.month, today.day, rows));
      held.clear();
      held_rows = 0;
    }
    if (mdx_behind) {
      WriteMdx();
      mdx_behind = false;
    }
  }

  ~Impl() {
    // A handle dropped while an error unwinds still leaves every posted row on disk; a failure
    // here leaves the file as valid as it was, counting the rows written before.
    if (!open) return;
    try {
      WriteHeld();
    } catch (...) {
    }
  }

  void WriteMdx() {
    const os::LocalDate today = Today();
    // Rewritten in place: the tree only grows as rows are added, and replacing the file by a
    // rename at every row would make some file systems flush it to disk each time.
    const std::string bytes = internal::BuildMdx(os::Utf8Of(dbf_path.stem()), mdx_tags, today.year,
                                                 today.month, today.day);
    mdx_file.WriteAt(0, bytes);
    if (mdx_file.Size() > bytes.size()) mdx_file.Truncate(bytes.size());
  }
};

void CreateTable(const std::filesystem::path& dbf, const std::vector<FieldDef>& fields,
                 const std::vector<IndexDef>& indexes, const std::string& shown_name,
                 os::LockedFile* held) {
  ValidateDefinition(fields, indexes, shown_name);
  std::vector<std::string> indexed_fields;
  std::vector<internal::TagContent> tags;
  for (const IndexDef& index : indexes) {
    const auto field = std::find_if(fields.begin(), fields.end(), [&](const FieldDef& f) {
      return SameAscii(f.name, index.field);
    });
    indexed_fields.push_back(field->name);
    internal::TagContent tag;
    tag.name = Upper(index.name);
    tag.expression = field->name;
    if (field->type == FieldType::kText) {
      tag.key_type = 'C';
      tag.key_length = field->size;
    }
    tags.push_back(std::move(tag));
  }
  const os::LocalDate today = Today();

  // Any index of the table being replaced goes; the new one (if any) is written before the
  // table that announces it.
  const std::filesystem::path folder = FolderOf(dbf);
  const std::filesystem::path new_mdx = NewMdxPath(dbf);
  for (const auto& old : os::FindAllEntriesIgnoreCase(folder, os::Utf8Of(dbf.stem()) + ".MDX")) {
    if (!indexes.empty() && old.filename() == new_mdx.filename()) continue;
    std::error_code ec;
    std::filesystem::remove(old, ec);
    if (ec)
      throw Error("No se puede borrar " + ShownMdx(shown_name) + ": " + DescribeSystemError(ec));
  }
  if (!indexes.empty()) {
    os::WriteFileAtomically(
        new_mdx,
        internal::BuildMdx(os::Utf8Of(dbf.stem()), tags, today.year, today.month, today.day),
        ShownMdx(shown_name));
  }
  std::string bytes =
      internal::BuildHeader(fields, indexed_fields, today.year, today.month, today.day);
  bytes.push_back(kEndOfFile);
  if (held != nullptr) {
    held->Rewrite(bytes);
  } else {
    os::WriteFileAtomically(dbf, bytes, shown_name);
  }
}

Table::Table(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Table::Impl& Table::Live() const {
  if (!impl_) throw Error("La tabla no está abierta");
  return *impl_;
}
Table::Table(Table&& other) noexcept = default;
Table& Table::operator=(Table&& other) noexcept = default;
Table::~Table() = default;

Table Table::Open(const std::filesystem::path& dbf, OpenMode mode, const std::string& shown_name) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(dbf, ec)) throw Error("No existe la tabla " + shown_name);
  auto impl = std::make_unique<Impl>();
  impl->dbf_path = dbf;
  impl->shown_name = shown_name;
  impl->mode = mode;
  impl->lock = os::LockedFile(
      dbf, mode == OpenMode::kExclusive ? os::LockKind::kExclusive : os::LockKind::kShared,
      shown_name, "La tabla " + shown_name + " está abierta en otro programa");
  const os::File& file = impl->lock.file();
  const std::uint64_t size = file.Size();
  // The header first (its length is in bytes 8-9), then the rows straight into place, a block
  // at a time: the file is never held twice.
  std::string head = file.ReadAt(0, static_cast<std::size_t>(std::min<std::uint64_t>(size, 32)));
  if (head.size() >= 32) {
    const std::uint16_t header_length = internal::ReadU16(head, 8);
    if (header_length > head.size()) {
      head = file.ReadAt(0, static_cast<std::size_t>(std::min<std::uint64_t>(size, header_length)));
    }
  }
  impl->layout = internal::ParseHeader(head, size, shown_name);
  const TableLayout& layout = impl->layout;
  // A header that counts more rows than the file holds: only the complete rows are read.
  const std::uint64_t stored = (size - layout.header_length) / layout.record_length;
  impl->rows = static_cast<std::uint32_t>(std::min<std::uint64_t>(layout.header_count, stored));
  // A table that fits the window is read whole; of a larger one, its first rows.
  const std::size_t all = static_cast<std::size_t>(impl->rows) * layout.record_length;
  const std::size_t wanted =
      all <= kRowWindowBytes ? all : kReadAheadBytes / layout.record_length * layout.record_length;
  impl->window.resize(wanted);
  std::size_t read = 0;
  while (read < wanted) {
    const std::size_t got = file.ReadInto(layout.header_length + read, impl->window.data() + read,
                                          std::min(kReadAheadBytes, wanted - read));
    if (got == 0) break;  // shortened meanwhile: keep the complete rows read
    read += got;
  }
  const auto complete = static_cast<std::uint32_t>(read / layout.record_length);
  impl->window.resize(static_cast<std::size_t>(complete) * layout.record_length);
  if (read < wanted) impl->rows = complete;
  impl->rows_at_open = impl->rows;
  for (std::size_t i = 0; i < layout.fields.size(); ++i) {
    if (layout.fields[i].system) continue;
    impl->fields.push_back(layout.fields[i].info);
    impl->field_by_name.emplace(Upper(layout.fields[i].info.name), i);  // the first one wins
    impl->field_names.emplace_back(Upper(layout.fields[i].info.name), i);
  }
  impl->open = true;
  impl->RebuildNatural();
  impl->RebuildView();
  impl->MoveFirst();
  return Table(std::move(impl));
}

void Table::Close() {
  if (!impl_ || !impl_->open) return;
  impl_->WriteHeld();
  impl_->open = false;
  impl_->appending = false;  // a row appended and never posted is dropped
  impl_->write_file = os::File();
  impl_->mdx_file = os::File();
  impl_->lock.Close();
  impl_->window.clear();
  impl_->window.shrink_to_fit();
  impl_->window_first = 0;
  impl_->rows_by_value.clear();
  impl_->natural.clear();
  impl_->index_view.clear();
  impl_->view = &impl_->natural;
  impl_->mdx_tags.clear();
  impl_->tag_keys.clear();
}

bool Table::IsOpen() const { return impl_ && impl_->open; }

const std::string& Table::shown_name() const {
  static const std::string kNone;
  return impl_ ? impl_->shown_name : kNone;
}

const std::vector<FieldInfo>& Table::Fields() const {
  Live().RequireOpen();
  return impl_->fields;
}

bool Table::HasField(std::string_view name) const {
  return IsOpen() && impl_->field_by_name.count(Upper(name)) != 0;
}

void Table::First() {
  Live().RequireOpen();
  impl_->appending = false;
  impl_->MoveFirst();
}

void Table::Next() {
  Live().RequireOpen();
  impl_->appending = false;
  if (impl_->eof) return;
  // At the last row the cursor stays there and the end is reached, as dBase engines do.
  if (impl_->position + 1 < impl_->view->size()) {
    ++impl_->position;
  } else {
    impl_->eof = true;
  }
}

bool Table::Eof() const {
  Live().RequireOpen();
  return impl_->eof;
}

std::uint32_t Table::DeclaredRecordCount() const {
  Live().RequireOpen();
  return impl_->layout.header_count;
}

std::uint32_t Table::StoredRecordCount() const {
  Live().RequireOpen();
  return impl_->rows_at_open;
}

std::uint8_t Table::LanguageDriver() const {
  Live().RequireOpen();
  return impl_->layout.language_driver;
}

int Table::RecordCount() const {
  Live().RequireOpen();
  return static_cast<int>(impl_->view->size());
}

Table::FieldHandle Table::Handle(std::string_view name) const {
  return FieldHandle(&Live(), impl_->FieldIndex(name));
}

std::size_t Table::IndexOf(FieldHandle field) const {
  Impl& t = Live();
  t.RequireOpen();
  if (field.owner_ != &t) {
    throw Error("Se ha pedido a la tabla " + t.shown_name + " un campo de otra tabla");
  }
  return field.index_;
}

std::size_t Table::IndexToSet(FieldHandle field) {
  // Called for every field of every row written: the checks that pass cost a comparison each.
  const Impl* t = impl_.get();
  if (t != nullptr && t->open && t->appending && field.owner_ == t) return field.index_;
  const std::size_t index = IndexOf(field);
  impl_->RequireAppending(impl_->layout.fields[index].info.name);
  return index;
}

AnsiString Table::GetText(FieldHandle field) const {
  const internal::FieldLayout& f = impl_->layout.fields[IndexOf(field)];
  const auto record = impl_->CurrentRecord();
  return record ? internal::FieldText(impl_->layout.flavor, f, *record) : AnsiString();
}

std::int32_t Table::GetInteger(FieldHandle field) const {
  const internal::FieldLayout& f = impl_->layout.fields[IndexOf(field)];
  const auto record = impl_->CurrentRecord();
  return record ? internal::FieldInteger(impl_->layout.flavor, f, *record, impl_->shown_name) : 0;
}

bool Table::HoldsMemo(FieldHandle field) const {
  const internal::FieldLayout& f = impl_->layout.fields[IndexOf(field)];
  const auto record = impl_->CurrentRecord();
  return record && internal::FieldHoldsMemo(impl_->layout.flavor, f, *record);
}

double Table::GetFloat(FieldHandle field) const {
  const internal::FieldLayout& f = impl_->layout.fields[IndexOf(field)];
  const auto record = impl_->CurrentRecord();
  return record ? internal::FieldFloat(impl_->layout.flavor, f, *record, impl_->shown_name) : 0.0;
}

AnsiString Table::GetText(std::string_view field) const { return GetText(Handle(field)); }

std::int32_t Table::GetInteger(std::string_view field) const { return GetInteger(Handle(field)); }

bool Table::HoldsMemo(std::string_view field) const { return HoldsMemo(Handle(field)); }

double Table::GetFloat(std::string_view field) const { return GetFloat(Handle(field)); }

void Table::SetFilter(std::string_view expression) {
  Live().RequireOpen();
  auto invalid = [&] {
    return Error("El filtro \"" + os::AnsiToUtf8(expression) + "\" de la tabla " +
                 impl_->shown_name + " no es válido: se espera CAMPO='texto'");
  };
  std::size_t i = 0;
  auto skip_blanks = [&] {
    while (i < expression.size() && expression[i] == ' ') ++i;
  };
  skip_blanks();
  if (i == expression.size()) {
    impl_->filter_field.reset();
    impl_->filter_value.clear();
  } else {
    const std::size_t name_start = i;
    while (i < expression.size() &&
           (std::isalnum(static_cast<unsigned char>(expression[i])) || expression[i] == '_')) {
      ++i;
    }
    const std::string_view name = expression.substr(name_start, i - name_start);
    skip_blanks();
    if (name.empty() || i == expression.size() || expression[i] != '=') throw invalid();
    ++i;
    skip_blanks();
    if (i == expression.size() || expression[i] != '\'') throw invalid();
    ++i;
    std::string value;
    bool closed = false;
    while (i < expression.size()) {
      if (expression[i] == '\'') {
        if (i + 1 < expression.size() && expression[i + 1] == '\'') {
          value.push_back('\'');
          i += 2;
          continue;
        }
        closed = true;
        ++i;
        break;
      }
      value.push_back(expression[i++]);
    }
    skip_blanks();
    if (!closed || i != expression.size()) throw invalid();
    const internal::FieldLayout& field = impl_->Field(name);
    impl_->filter_field = static_cast<std::size_t>(&field - impl_->layout.fields.data());
    impl_->filter_value = std::move(value);
  }
  if (impl_->filtered) {
    impl_->appending = false;
    impl_->RebuildView();
    impl_->MoveFirst();
  }
}

void Table::SetFiltered(bool on) {
  Live().RequireOpen();
  impl_->appending = false;
  impl_->filtered = on;
  impl_->RebuildView();
  impl_->MoveFirst();
}

void Table::SetIndexOrder(std::string_view tag) {
  Live().RequireOpen();
  impl_->appending = false;
  impl_->WriteHeld();  // the order is read from the index on disk
  impl_->index_order = impl_->ReadIndexOrder(std::string(tag));
  impl_->index_tag = std::string(tag);
  impl_->RebuildView();
  impl_->MoveFirst();
}

void Table::Append() {
  Live().RequireOpen();
  Impl& t = *impl_;
  t.PrepareForWriting();
  if (t.blank.size() != t.layout.record_length) {
    t.blank.assign(t.layout.record_length, ' ');
    for (const internal::FieldLayout& field : t.layout.fields) {
      internal::ClearField(t.layout.flavor, field, t.blank);
    }
  }
  t.pending.assign(t.blank);  // reuses the buffer of the row before
  t.appending = true;
}

void Table::SetText(FieldHandle field, std::string_view value) {
  const internal::FieldLayout& f = impl_->layout.fields[IndexToSet(field)];
  if (internal::IsCharacter(f.info.type)) {
    internal::PutCharacters(f, impl_->pending, value);  // the common case, without the dispatch
    return;
  }
  internal::StoreText(impl_->layout.flavor, f, impl_->pending, value, impl_->shown_name);
}

void Table::SetInteger(FieldHandle field, std::int32_t value) {
  const internal::FieldLayout& f = impl_->layout.fields[IndexToSet(field)];
  internal::StoreInteger(impl_->layout.flavor, f, impl_->pending, value, impl_->shown_name);
}

void Table::SetFloat(FieldHandle field, double value) {
  const internal::FieldLayout& f = impl_->layout.fields[IndexToSet(field)];
  internal::StoreFloat(impl_->layout.flavor, f, impl_->pending, value, impl_->shown_name);
}

void Table::SetLogical(FieldHandle field, bool value) {
  const internal::FieldLayout& f = impl_->layout.fields[IndexToSet(field)];
  internal::StoreLogical(impl_->layout.flavor, f, impl_->pending, value, impl_->shown_name);
}

// The names are checked in the order they always were: a row to write first, then the field.
void Table::SetText(std::string_view field, std::string_view value) {
  Live().RequireAppending(field);
  SetText(Handle(field), value);
}

void Table::SetInteger(std::string_view field, std::int32_t value) {
  Live().RequireAppending(field);
  SetInteger(Handle(field), value);
}

void Table::SetFloat(std::string_view field, double value) {
  Live().RequireAppending(field);
  SetFloat(Handle(field), value);
}

void Table::SetLogical(std::string_view field, bool value) {
  Live().RequireAppending(field);
  SetLogical(Handle(field), value);
}

void Table::Post() {
  Live();
  Impl& t = *impl_;
  t.RequireOpen();
  if (!t.appending) {
    throw Error("No se puede grabar en la tabla " + t.shown_name +
                ": no hay ninguna fila nueva (falta Append)");
  }
  if (t.before_post) t.before_post();
  // Write-behind needs an exclusive handle, so no other handle can have appended meanwhile.
  const bool behind = t.write_behind > 0;
  if (!behind) t.CatchUp();
  const std::uint32_t row = t.rows;
  if (behind) {
    if (t.held.empty()) t.first_held = row;
    t.held += t.pending;
    ++t.held_rows;
  } else {
    // The row first, then the header that counts it: a file cut short between the two writes
    // still reads as the rows before.
    os::File& file = t.WriteFile();
    file.WriteAt(t.layout.header_length + std::uint64_t{row} * t.layout.record_length,
                 t.pending + kEndOfFile);
    const os::LocalDate today = Today();
    file.WriteAt(1, internal::DateAndCount(today.year, today.month, today.day, row + 1));
  }
  t.KeepPosted(row, t.pending);
  t.rows = row + 1;
  t.appending = false;

  for (auto& [field, map] : t.rows_by_value) {
    map[internal::FieldText(t.layout.flavor, t.layout.fields[field], t.Row(row))].push_back(row);
  }
  if (!t.mdx_tags.empty()) {
    for (std::size_t tag = 0; tag < t.mdx_tags.size(); ++tag) t.InsertKey(tag, row);
    if (behind) {
      t.mdx_behind = true;
    } else {
      t.WriteMdx();
    }
  }
  if (behind &&
      (t.held_rows >= t.write_behind || t.held.size() >= kWriteBehindBytes || t.index_tag)) {
    t.WriteHeld();
  }

  // The cursor moves to the new row when the current order shows it.
  if (!t.Deleted(row)) t.natural.push_back(row);
  if (t.index_tag) t.index_order = t.ReadIndexOrder(*t.index_tag);
  t.RebuildView();
  const std::vector<std::uint32_t>& view = *t.view;
  const auto at = t.index_tag ? std::find(view.begin(), view.end(), row)
                              : (!view.empty() && view.back() == row ? view.end() - 1 : view.end());
  t.eof = at == view.end();
  t.position =
      !t.eof ? static_cast<std::size_t>(at - view.begin()) : (view.empty() ? 0 : view.size() - 1);
}

void Table::SetWriteBehind(int rows) {
  Impl& t = Live();
  t.RequireOpen();
  if (rows > 0 && t.mode != OpenMode::kExclusive) {
    throw Error("La tabla " + t.shown_name +
                " solo puede retener filas sin escribir si está abierta en exclusiva");
  }
  if (rows <= 0) t.WriteHeld();
  t.write_behind = rows > 0 ? static_cast<std::size_t>(rows) : 0;
}

void Table::SetBeforePost(std::function<void()> check) { Live().before_post = std::move(check); }

void Table::Flush() {
  Impl& t = Live();
  t.RequireOpen();
  t.WriteHeld();
}

std::string DescribeMissingRows(const Table& table) {
  const std::uint32_t declared = table.DeclaredRecordCount();
  const std::uint32_t stored = table.StoredRecordCount();
  if (declared <= stored) return {};
  return "la cabecera cuenta " + std::to_string(declared) +
         " filas, pero el archivo solo contiene " + std::to_string(stored) + " completas";
}

}  // namespace orvida::dbase
