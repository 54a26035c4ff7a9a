// The scan of the sources on several threads, with everything it leaves and
// prints exactly what one thread gives.
//
// Each scan thread has an engine of its own: the C scanner of the rule set
// over a record, a source table and a host of its own (host/thread_host.h),
// which keeps what the thread prints. The threads take the C sources in turn
// and scan each from the symbols given for the run, as one thread does; the
// run's own thread takes their results in source order and records them into
// the run's record, then writes what the source printed, so the header ids,
// the lists, every source's dependencies and the console output come out in
// the order of one thread. The other sources (the line languages, a source
// that no longer exists) it scans itself in their turn.
//
// Two things carry over from one source to the next, and the run's thread
// checks both:
// - Under rules that take one file for one header, a header is recorded,
//   traced and searched beside under the spelling that first reached it in
//   the run, which a thread may have met under another spelling first. A
//   source whose thread recorded a header under a spelling other than the
//   run's is scanned again by the run's own thread, on an engine of its own:
//   up to that header both scans did the same, so what was recorded of the
//   source stands, and the scan again records the rest.
// - The classic rules keep the symbols given for the run from one source to
//   the next, and a source may change them ("#undefine" of one of them, or a
//   definition that takes one over). The threads scanned the later sources
//   from the symbols as given; from such a source on, the run's thread stops
//   the others and scans every source itself, from the symbols as that
//   source left them.
//
// A thread runs at most a window of sources ahead of the source being
// recorded, so the results kept at once stay few.
#include "host/abort.h"
#include "host/thread_host.h"
#include "macros/macros.h"
#include "scan/shared.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

namespace vesk {

namespace {

constexpr std::size_t window_per_thread = 256;
constexpr std::size_t sources_at_once = 4; // that a thread takes
constexpr std::size_t no_position = static_cast<std::size_t>(-1);

// What a thread found for one C source.
struct SourceResult {
  bool scanned = false;
  int thread = -1;
  NotedHeaders noted;
  std::vector<ConsoleWrite> writes;
  std::optional<RunAborted> aborted;
  std::exception_ptr error;
  // The kept symbols after the source, when it changed them.
  std::optional<std::vector<std::string>> kept_after;
};

// A context with the run's lists, options and rules, over the files,
// symbols, record and source table given.
ScanContext context_over(const ScanContext& run, ExpandedFiles& files, PpSymbols& symbols,
                         DependencyRecord& record, std::vector<SourceEntry>& source_table) {
  return ScanContext{files,        run.languages, run.dirs, symbols, record,
                     source_table, run.options,   0,        {},      run.rules};
}

// A scan thread's engine and everything it fills.
struct Engine {
  Engine(ScanContext& run, std::mutex& host_lock)
      : host(run.files.host(), host_lock), files(host, run.files.macros()), symbols(run.symbols),
        context(context_over(run, files, symbols, record, source_table)) {}

  ThreadHost host;
  ExpandedFiles files;
  PpSymbols symbols;
  // Both empty: the run's thread records the sources, and the include walk
  // gives the engine's header ids. The engine's own index of each source it
  // scans, which its scanner's tables tell sources apart by, counts them.
  DependencyRecord record;
  std::vector<SourceEntry> source_table;
  int sources_scanned = 0;
  ScanContext context;
  std::unique_ptr<CSourceScanner> scanner;
  // Used by the run's thread only: the run's header id of each of the
  // engine's, once recorded, and the noted paths of a header whose source
  // stopped being recorded before it.
  std::vector<int> run_ids;
  std::unordered_map<int, NotedHeaders::Paths> unrecorded_paths;
};

class ThreadedScan {
 public:
  ThreadedScan(ScanContext& context, std::size_t thread_count)
      : run_(context), main_host_(context.files.host(), host_lock_),
        main_files_(main_host_, context.files.macros()),
        main_(context_over(context, main_files_, context.symbols, context.record,
                           context.source_table)),
        kept_symbols_(context.symbols.names) {
    for (std::size_t index = 0; index < context.source_table.size(); ++index) {
      if (context.source_table[index].kind == KIND_C) {
        c_sources_.push_back(index);
      }
    }
    window_ = window_per_thread * std::max<std::size_t>(1, thread_count);
    results_.resize(window_);
    finished_ = std::make_unique<std::atomic<bool>[]>(window_);
    for (std::size_t index = 0; index < thread_count; ++index) {
      waiters_.emplace_back();
    }
    if (thread_count > 0 && context.rules.make_thread_share != nullptr) {
      share_ = context.rules.make_thread_share();
      main_.thread_share = share_.get();
    }
    // Made here, so that a failure to make one ends the run on its own thread.
    for (std::size_t index = 0; index < thread_count; ++index) {
      engines_.push_back(std::make_unique<Engine>(context, host_lock_));
      engines_.back()->context.thread_share = share_.get();
      engines_.back()->scanner = context.rules.make_c_scanner(engines_.back()->context);
    }
    if (thread_count > 0) {
      prepare_memory_for_threads();
    }
    for (std::size_t index = 0; index < thread_count; ++index) {
      try {
        threads_.push_back(start_scan_thread([this, index] { work(index); }));
      } catch (const std::system_error&) {
        break; // the threads started so far take every source
      }
    }
    alone_ = threads_.empty();
  }

  ~ThreadedScan() {
    stop_threads();
    // What the engines hold goes on as many threads as it was made on.
    LaterWork dropping;
    for (std::unique_ptr<Engine>& engine : engines_) {
      dropping.add([&engine] { engine.reset(); });
    }
  }

  ThreadedScan(const ThreadedScan&) = delete;
  ThreadedScan& operator=(const ThreadedScan&) = delete;

  void run() {
    std::size_t taken = 0; // of c_sources_
    for (std::size_t index = 0; index < run_.source_table.size(); ++index) {
      const std::string& path = run_.source_table[index].path;
      int kind = run_.source_table[index].kind;
      bool c_source = kind == KIND_C;
      std::optional<SourceResult> result;
      if (c_source && !alone_) {
        result = take(taken);
      }
      taken += c_source ? 1 : 0;
      // A thread tested the existence of the sources it was given.
      bool exists = result ? result->scanned : main_files_.file_exists(path);
      if (!exists) {
        print_out(run_.files.host(), "%s: No such file or directory\n", path.c_str());
        continue;
      }
      main_.include_depth = 0;
      main_.open_chain.clear();
      int source_index = static_cast<int>(index);
      if (c_source) {
        bool recorded = result && record(*result, source_index);
        if (result) {
          spare_noted_ = std::move(result->noted);
        }
        if (!recorded) {
          own_scanner().scan_source(source_index, path);
        }
      } else if (kind >= 0 && kind < language_kind_count) {
        if (const LineRules* rules = run_.rules.line_rules[static_cast<std::size_t>(kind)]) {
          run_.rules.scan_line_source(*rules, main_, source_index, path);
        }
      }
    }
    stop_threads();
    // Leaves the symbols as one thread leaves them.
    own_scanner().finish();
  }

 private:
  // The result of the C source at the position, once its thread is done.
  // The lock is taken only to wait, or to wake threads that wait for room.
  SourceResult take(std::size_t position) {
    std::size_t slot = position % window_;
    std::atomic<bool>& done = finished_[slot];
    if (!done.load(std::memory_order_acquire)) {
      std::unique_lock<std::mutex> guard(lock_);
      // Set before done is read again, as a thread sets done before it
      // reads this: one of the two sees the other.
      waited_for_.store(position);
      done_.wait(guard, [&] { return done.load(); });
      waited_for_.store(no_position, std::memory_order_relaxed);
    }
    SourceResult result = std::move(results_[slot]);
    results_[slot] = SourceResult();
    // The storage of the headers recorded last goes to the slot, emptied, for
    // the thread that fills it next: the headers of a source are seldom
    // allocated anew, and never freed here from another thread's memory.
    spare_noted_.clear();
    results_[slot].noted = std::move(spare_noted_);
    done.store(false, std::memory_order_relaxed);
    // From here a thread may fill the slot again. Stored before the lowest
    // waiting position is read, as a thread shows where it waits before it
    // reads this.
    recorded_.store(position + 1);
    if (lowest_waiting_.load() < position + 1 + window_) {
      wake_threads_with_room();
    }
    prefetch_headers(position + 1);
    return result;
  }

  // Starts bringing the headers of the result at the position, if it is
  // there, into this thread's cache while the one before is recorded: they
  // were written on another processor.
  void prefetch_headers(std::size_t position) {
    std::size_t slot = position % window_;
    if (!finished_[slot].load(std::memory_order_acquire)) {
      return;
    }
    const std::vector<std::uint32_t>& headers = results_[slot].noted.headers;
    const char* bytes = reinterpret_cast<const char*>(headers.data());
    for (std::size_t offset = 0; offset < headers.size() * sizeof(std::uint32_t); offset += 64) {
      __builtin_prefetch(bytes + offset);
    }
  }

  // Only the threads that the window now has room for are woken.
  void wake_threads_with_room() {
    woken_.clear();
    {
      std::lock_guard<std::mutex> guard(lock_);
      std::size_t recorded = recorded_.load(std::memory_order_relaxed);
      std::size_t lowest = no_position;
      for (Waiter& waiter : waiters_) {
        if (waiter.position < recorded + window_) {
          waiter.position = no_position;
          woken_.push_back(&waiter.room);
        } else {
          lowest = std::min(lowest, waiter.position);
        }
      }
      lowest_waiting_.store(lowest, std::memory_order_relaxed);
    }
    for (std::condition_variable* room : woken_) {
      room->notify_one();
    }
  }

  // Records what the thread found for the source and writes what it printed;
  // false when the thread recorded a header under a spelling other than the
  // run's, which leaves the source to be scanned again.
  bool record(SourceResult& result, int source_index) {
    Engine& engine = *engines_[static_cast<std::size_t>(result.thread)];
    const NotedHeaders& noted = result.noted;
    // The run's thread takes every result of a thread in the order in which
    // the thread noted them, so a header's first note comes with its paths,
    // unless the source of that note stopped being recorded before it.
    std::size_t next_paths = 0;
    for (std::size_t index = 0; index < noted.headers.size(); ++index) {
      std::size_t header = noted.headers[index] / 2;
      HeaderList list = noted.headers[index] % 2 != 0 ? HeaderList::kExternal : HeaderList::kLocal;
      if (header >= engine.run_ids.size()) {
        engine.run_ids.resize(header + 64, -1);
      }
      int& run_id = engine.run_ids[header];
      if (run_id < 0) {
        NotedHeaders::Paths paths;
        if (next_paths < noted.first_paths.size() &&
            noted.first_paths[next_paths].header_id == static_cast<int>(header)) {
          paths = noted.first_paths[next_paths++];
        } else {
          // A thread's results are recorded in its order, or none of them
          // after the one not recorded: the paths of a header first noted
          // in a result not recorded were kept then.
          auto kept = engine.unrecorded_paths.find(static_cast<int>(header));
          paths = kept->second;
          engine.unrecorded_paths.erase(kept);
        }
        int id = header_id_for(run_.record, main_files_, *paths.found);
        if (run_.record.paths[static_cast<std::size_t>(id)] != *paths.recorded) {
          // Kept for the later notes of the header.
          engine.unrecorded_paths.emplace(paths.header_id, paths);
          for (; next_paths < noted.first_paths.size(); ++next_paths) {
            engine.unrecorded_paths.emplace(noted.first_paths[next_paths].header_id,
                                            noted.first_paths[next_paths]);
          }
          return false;
        }
        run_id = id;
      }
      record_header_id(run_.record, run_.source_table, source_index, list, run_id);
    }
    write_kept(run_.files.host(), result.writes);
    if (result.error) {
      std::rethrow_exception(result.error);
    }
    if (result.aborted) {
      throw *result.aborted;
    }
    if (result.kept_after) {
      // The later sources are the run thread's from here on.
      stop_threads();
      alone_ = true;
      run_.symbols.names = std::move(*result.kept_after);
      own_.reset();
    }
    return true;
  }

  CSourceScanner& own_scanner() {
    if (!own_) {
      own_ = run_.rules.make_c_scanner(main_);
    }
    return *own_;
  }

  // A thread's loop: the next few C sources not taken, once they are within
  // the window, until there is none or the run's thread stops the threads.
  void work(std::size_t thread) {
    Engine& engine = *engines_[thread];
    std::vector<const std::string*> ahead;
    while (!stopping_.load(std::memory_order_relaxed)) {
      // A few sources at a time, read at once: the names they add to what
      // the threads share are added in one hold of its lock.
      std::size_t first = next_.fetch_add(sources_at_once, std::memory_order_relaxed);
      if (first >= c_sources_.size() || first > cut_.load(std::memory_order_relaxed)) {
        return;
      }
      std::size_t end = std::min(first + sources_at_once, c_sources_.size());
      if (end - 1 >= recorded_.load() + window_) {
        std::unique_lock<std::mutex> guard(lock_);
        Waiter& waiter = waiters_[thread];
        while (!stopping_.load(std::memory_order_relaxed)) {
          // Shown before recorded_ is read again, as the run's thread stores
          // that before it reads the lowest waiting position: one of the two
          // sees the other. A lower position shown already is woken first,
          // and the run's thread then looks at every waiting thread.
          waiter.position = end - 1;
          if (end - 1 < lowest_waiting_.load(std::memory_order_relaxed)) {
            lowest_waiting_.store(end - 1);
          }
          if (end - 1 < recorded_.load() + window_) {
            break;
          }
          waiter.room.wait(guard);
        }
        waiter.position = no_position;
        if (stopping_.load(std::memory_order_relaxed)) {
          return;
        }
      }
      ahead.clear();
      std::array<bool, sources_at_once> exists{};
      for (std::size_t position = first; position < end; ++position) {
        const std::string& path = run_.source_table[c_sources_[position]].path;
        exists[position - first] = engine.files.file_exists(path);
        if (exists[position - first]) {
          ahead.push_back(&path);
        }
      }
      // What fails there is the first source's error, as it would be in
      // its scan.
      std::exception_ptr failed;
      try {
        engine.scanner->read_ahead(ahead);
      } catch (...) {
        failed = std::current_exception();
      }
      for (std::size_t position = first;
           position < end && position <= cut_.load(std::memory_order_relaxed); ++position) {
        finish_position(engine, thread, position, exists[position - first],
                        position == first ? failed : nullptr);
      }
    }
  }

  // Scans the source at the position, when it exists, and hands its result
  // over.
  void finish_position(Engine& engine, std::size_t thread, std::size_t position, bool exists,
                       std::exception_ptr failed) {
    std::size_t slot = position % window_;
    SourceResult& result = results_[slot]; // the thread's until finished_ is set
    result.thread = static_cast<int>(thread);
    if (failed) {
      result.scanned = true;
      result.error = failed;
    }
    if (failed || (exists && !scan(engine, c_sources_[position], result))) {
      // No source after this one is recorded from a thread.
      std::size_t cut = cut_.load(std::memory_order_relaxed);
      while (position < cut && !cut_.compare_exchange_weak(cut, position)) {
      }
    }
    // Set before waited_for_ is read, as the run's thread sets that before
    // it reads done: one of the two sees the other.
    finished_[slot].store(true);
    if (waited_for_.load() == position) {
      // Once the run's thread waits, or has seen done.
      { std::lock_guard<std::mutex> guard(lock_); }
      done_.notify_one();
    }
  }

  // Scans the source, which exists, for the result; false when the run's
  // thread is to scan every source after it itself, or the run ends there.
  bool scan(Engine& engine, std::size_t index, SourceResult& result) {
    const std::string& path = run_.source_table[index].path;
    result.scanned = true;
    int local_index = engine.sources_scanned++;
    engine.context.include_depth = 0;
    engine.context.open_chain.clear();
    engine.context.noted_headers = &result.noted;
    engine.host.keep_writes_in(&result.writes);
    try {
      engine.scanner->scan_source(local_index, path);
      engine.scanner->finish();
      if (engine.symbols.names != kept_symbols_) {
        result.kept_after = engine.symbols.names;
      }
    } catch (const RunAborted& aborted) {
      result.aborted = aborted;
    } catch (...) {
      result.error = std::current_exception();
    }
    engine.host.keep_writes_in(nullptr);
    engine.context.noted_headers = nullptr;
    return !result.kept_after && !result.aborted && !result.error;
  }

  void stop_threads() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      stopping_.store(true, std::memory_order_relaxed);
    }
    for (Waiter& waiter : waiters_) {
      waiter.room.notify_one();
    }
    for (std::thread& thread : threads_) {
      if (thread.joinable()) {
        thread.join();
      }
    }
  }

  // Not read once the scan has run: what it holds may be freed after the
  // context has gone.
  ScanContext& run_;
  std::mutex host_lock_;
  ThreadHost main_host_;
  ExpandedFiles main_files_;
  ScanContext main_; // the run's thread's own scans
  const std::vector<std::string> kept_symbols_;
  std::vector<std::size_t> c_sources_; // their indexes in the source table
  std::size_t window_ = 0;
  // What the engines' scanners share; it outlasts them.
  std::unique_ptr<ThreadShare> share_;
  std::vector<std::unique_ptr<Engine>> engines_;
  std::vector<std::thread> threads_;
  std::unique_ptr<CSourceScanner> own_;
  bool alone_ = false; // the run's thread scans every source that is left

  std::mutex lock_; // over the waits
  std::condition_variable done_;
  // A thread waiting for room in the window: the position it waits to scan,
  // or no_position; each has its own wait, so that room for one wakes one.
  struct Waiter {
    std::condition_variable room;
    std::size_t position = no_position;
  };
  std::deque<Waiter> waiters_;                  // by thread
  std::vector<std::condition_variable*> woken_; // by the run's thread, reused
  // The results by position modulo the window: a slot is the thread's that
  // scans its position until finished_ is set, then the run's thread's until
  // recorded_ passes the position.
  std::vector<SourceResult> results_;
  std::unique_ptr<std::atomic<bool>[]> finished_;
  std::atomic<std::size_t> recorded_{0};             // positions taken by the run's thread
  std::atomic<std::size_t> waited_for_{no_position}; // by the run's thread
  // At most the lowest position a thread waits to scan, or no_position;
  // changed under the lock.
  std::atomic<std::size_t> lowest_waiting_{no_position};
  NotedHeaders spare_noted_;         // by the run's thread, for a slot
  std::atomic<std::size_t> next_{0}; // the next position for a thread
  std::atomic<bool> stopping_{false};
  // The last position a thread scans: one after which the run's thread scans
  // alone or the run ends.
  std::atomic<std::size_t> cut_{static_cast<std::size_t>(-1)};
};

} // namespace

void scan_source_table(ScanContext& context) {
  std::size_t threads = 0;
  if (context.options.jobs > 1 && !context.options.reread) {
    std::size_t c_sources = 0;
    for (const SourceEntry& entry : context.source_table) {
      c_sources += entry.kind == KIND_C ? 1 : 0;
    }
    threads = std::min(static_cast<std::size_t>(context.options.jobs), c_sources);
  }
  // One C source has nothing to share out.
  auto scan = std::make_unique<ThreadedScan>(context, threads > 1 ? threads : 0);
  scan->run();
  if (context.later != nullptr) {
    // Freeing what the scan holds took the run's thread 10-15 ms on a large
    // tree; nothing it frees is read again.
    ThreadedScan* done = scan.release();
    context.later->add([done] { delete done; });
  }
}

} // namespace vesk
