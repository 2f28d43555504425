//
//  httplib.h
//
//  Copyright (c) 2022 Yuji Hirose. All rights reserved.
//  MIT License
//

#ifndef CPPHTTPLIB_HTTPLIB_H
#define CPPHTTPLIB_HTTPLIB_H

// A string literal, not a number, so it can be joined to neighbouring literals at compile time but
// cannot be compared in an #if.
#define CPPHTTPLIB_VERSION "0.11.4"

/*
 * Configuration
 */

#ifndef CPPHTTPLIB_KEEPALIVE_TIMEOUT_SECOND
#define CPPHTTPLIB_KEEPALIVE_TIMEOUT_SECOND 5
#endif

#ifndef CPPHTTPLIB_KEEPALIVE_MAX_COUNT
// A value defined before the header is included wins over the default here. These macros feed
// default member initialisers and inline code, so every translation unit in a program must see the
// same values; otherwise the classes get differing definitions, which breaks the one definition
// rule.
#define CPPHTTPLIB_KEEPALIVE_MAX_COUNT 5
#endif

#ifndef CPPHTTPLIB_CONNECTION_TIMEOUT_SECOND
// Starting value of ClientImpl::connection_timeout_sec_. It is five minutes, far longer than the
// five second read and write defaults, so callers that need to fail quickly on an unreachable host
// should call set_connection_timeout.
#define CPPHTTPLIB_CONNECTION_TIMEOUT_SECOND 300
#endif

#ifndef CPPHTTPLIB_CONNECTION_TIMEOUT_USECOND
// Microsecond part of the same timeout. The seconds and microseconds are kept apart throughout,
// and the wait is their sum, as with a timeval.
#define CPPHTTPLIB_CONNECTION_TIMEOUT_USECOND 0
#endif

#ifndef CPPHTTPLIB_READ_TIMEOUT_SECOND
#define CPPHTTPLIB_READ_TIMEOUT_SECOND 5
#endif

#ifndef CPPHTTPLIB_READ_TIMEOUT_USECOND
#define CPPHTTPLIB_READ_TIMEOUT_USECOND 0
#endif

#ifndef CPPHTTPLIB_WRITE_TIMEOUT_SECOND
#define CPPHTTPLIB_WRITE_TIMEOUT_SECOND 5
#endif

#ifndef CPPHTTPLIB_WRITE_TIMEOUT_USECOND
#define CPPHTTPLIB_WRITE_TIMEOUT_USECOND 0
#endif

#ifndef CPPHTTPLIB_IDLE_INTERVAL_SECOND
#define CPPHTTPLIB_IDLE_INTERVAL_SECOND 0
#endif

#ifndef CPPHTTPLIB_IDLE_INTERVAL_USECOND
#ifdef _WIN32
// With the zero seconds above this makes 10 ms on Windows, while other platforms start at zero.
// Both parts end up in Server::idle_interval_sec_ and idle_interval_usec_.
#define CPPHTTPLIB_IDLE_INTERVAL_USECOND 10000
#else
#define CPPHTTPLIB_IDLE_INTERVAL_USECOND 0
#endif
#endif

#ifndef CPPHTTPLIB_REQUEST_URI_MAX_LENGTH
#define CPPHTTPLIB_REQUEST_URI_MAX_LENGTH 8192
#endif

#ifndef CPPHTTPLIB_HEADER_MAX_LENGTH
#define CPPHTTPLIB_HEADER_MAX_LENGTH 8192
#endif

#ifndef CPPHTTPLIB_REDIRECT_MAX_COUNT
// Becomes the initial redirect_count_ of a new Request, so the allowance belongs to the request
// and not to the client that sends it.
#define CPPHTTPLIB_REDIRECT_MAX_COUNT 20
#endif

#ifndef CPPHTTPLIB_MULTIPART_FORM_DATA_FILE_MAX_COUNT
#define CPPHTTPLIB_MULTIPART_FORM_DATA_FILE_MAX_COUNT 1024
#endif

#ifndef CPPHTTPLIB_PAYLOAD_MAX_LENGTH
// The largest size_t, which amounts to no limit until set_payload_max_length is called. The
// parentheses around max keep a function-like max macro, such as the one in the Windows headers,
// from expanding here.
#define CPPHTTPLIB_PAYLOAD_MAX_LENGTH ((std::numeric_limits<size_t>::max)())
#endif

#ifndef CPPHTTPLIB_FORM_URL_ENCODED_PAYLOAD_MAX_LENGTH
#define CPPHTTPLIB_FORM_URL_ENCODED_PAYLOAD_MAX_LENGTH 8192
#endif

#ifndef CPPHTTPLIB_TCP_NODELAY
#define CPPHTTPLIB_TCP_NODELAY false
#endif

#ifndef CPPHTTPLIB_RECV_BUFSIZ
// Written as a size_t expression so that it can size buffers and be compared with other size_t
// values without a signed conversion.
#define CPPHTTPLIB_RECV_BUFSIZ size_t(4096u)
#endif

#ifndef CPPHTTPLIB_COMPRESSION_BUFSIZ
#define CPPHTTPLIB_COMPRESSION_BUFSIZ size_t(16384u)
#endif

#ifndef CPPHTTPLIB_THREAD_POOL_COUNT
// Leaves one hardware thread free but never goes below eight workers: 16 hardware threads give
// max(8, 15) = 15, and 4 give max(8, 3) = 8. hardware_concurrency may return 0 when the count is
// unknown; without the test, the unsigned 0 - 1 would wrap to a huge pool size. The literal is 8u
// so that both arguments of std::max have the same type.
#define CPPHTTPLIB_THREAD_POOL_COUNT                                           \
  ((std::max)(8u, std::thread::hardware_concurrency() > 0                      \
                      ? std::thread::hardware_concurrency() - 1                \
                      : 0))
#endif

#ifndef CPPHTTPLIB_RECV_FLAGS
#define CPPHTTPLIB_RECV_FLAGS 0
#endif

#ifndef CPPHTTPLIB_SEND_FLAGS
#define CPPHTTPLIB_SEND_FLAGS 0
#endif

#ifndef CPPHTTPLIB_LISTEN_BACKLOG
#define CPPHTTPLIB_LISTEN_BACKLOG 5
#endif

/*
 * Headers
 */

#ifdef _WIN32
#ifndef _CRT_SECURE_NO_WARNINGS
#define _CRT_SECURE_NO_WARNINGS
#endif //_CRT_SECURE_NO_WARNINGS

#ifndef _CRT_NONSTDC_NO_DEPRECATE
#define _CRT_NONSTDC_NO_DEPRECATE
#endif //_CRT_NONSTDC_NO_DEPRECATE

#if defined(_MSC_VER)
#if _MSC_VER < 1900
#error Sorry, Visual Studio versions prior to 2015 are not supported
#endif

#pragma comment(lib, "ws2_32.lib")

#ifdef _WIN64
using ssize_t = __int64;
#else
using ssize_t = long;
#endif
#endif // _MSC_VER

#ifndef S_ISREG
// The Microsoft runtime supplies the S_IF mode bits but not the POSIX test macros, so they are
// built here from the bits.
#define S_ISREG(m) (((m)&S_IFREG) == S_IFREG)
#endif // S_ISREG

#ifndef S_ISDIR
#define S_ISDIR(m) (((m)&S_IFDIR) == S_IFDIR)
#endif // S_ISDIR

#ifndef NOMINMAX
#define NOMINMAX
#endif // NOMINMAX

#include <io.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#ifndef WSA_FLAG_NO_HANDLE_INHERIT
// Fills in the flag for SDK headers that do not declare it, so the socket code can use the name
// unconditionally.
#define WSA_FLAG_NO_HANDLE_INHERIT 0x80
#endif

#ifndef strcasecmp
// The Microsoft runtime offers the same case-insensitive comparison under another name; the
// mapping lets shared code use the POSIX one.
#define strcasecmp _stricmp
#endif // strcasecmp

using socket_t = SOCKET;
#ifdef CPPHTTPLIB_USE_POLL
// WSAPoll takes the same three arguments as poll. As a macro this would rewrite any later use of
// the word poll in the including source, so it is undefined again at the very end of the header.
#define poll(fds, nfds, timeout) WSAPoll(fds, nfds, timeout)
#endif

#else // not _WIN32

#include <arpa/inet.h>
#ifndef _AIX
#include <ifaddrs.h>
#endif
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#ifdef __linux__
#include <resolv.h>
#endif
#include <netinet/tcp.h>
#ifdef CPPHTTPLIB_USE_POLL
#include <poll.h>
#endif
#include <csignal>
#include <pthread.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using socket_t = int;
#ifndef INVALID_SOCKET
// Winsock already defines this name. On POSIX systems socket() reports failure as -1, so shared
// code can compare against one constant on both platforms.
#define INVALID_SOCKET (-1)
#endif
#endif //_WIN32

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <cctype>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <errno.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iostream>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>

#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
#ifdef _WIN32
#include <wincrypt.h>

// these are defined in wincrypt.h and it breaks compilation if BoringSSL is
// used
#undef X509_NAME
#undef X509_CERT_PAIR
#undef X509_EXTENSIONS
#undef PKCS7_SIGNER_INFO

#ifdef _MSC_VER
#pragma comment(lib, "crypt32.lib")
#pragma comment(lib, "cryptui.lib")
#endif
#endif //_WIN32

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#if defined(_WIN32) && defined(OPENSSL_USE_APPLINK)
#include <openssl/applink.c>
#endif

#include <iostream>
#include <sstream>

#if OPENSSL_VERSION_NUMBER < 0x1010100fL
#error Sorry, OpenSSL versions prior to 1.1.1 are not supported
#elif OPENSSL_VERSION_NUMBER < 0x30000000L
// OpenSSL 3.0 introduced the get1 name for the call that hands back a new reference. The older
// function also raises the reference count, so under either name the caller must release the
// certificate with X509_free.
#define SSL_get1_peer_certificate SSL_get_peer_certificate
#endif

#endif

#ifdef CPPHTTPLIB_ZLIB_SUPPORT
#include <zlib.h>
#endif

#ifdef CPPHTTPLIB_BROTLI_SUPPORT
#include <brotli/decode.h>
#include <brotli/encode.h>
#endif

/*
 * Declaration
 */
namespace httplib {

namespace detail {

/*
 * Backport std::make_unique from C++14.
 *
 * NOTE: This code came up with the following stackoverflow post:
 * https://stackoverflow.com/questions/10149840/c-arrays-and-make-unique
 *
 */

template <class T, class... Args>
typename std::enable_if<!std::is_array<T>::value, std::unique_ptr<T>>::type
make_unique(Args &&...args) {
  // The arguments are forwarded with their value category intact, so move-only arguments such as
  // another unique_ptr can be passed on to the constructor.
  return std::unique_ptr<T>(new T(std::forward<Args>(args)...));
}

// Chosen through enable_if when T is an array type. For make_unique<char[]>(n), RT is char and the
// result is a unique_ptr<char[]>, which releases the block with delete[].
template <class T>
typename std::enable_if<std::is_array<T>::value, std::unique_ptr<T>>::type
make_unique(std::size_t n) {
  typedef typename std::remove_extent<T>::type RT;
  // There are no parentheses after the brackets, so elements of built-in type start out
  // uninitialised, unlike with std::make_unique. Callers must fill the buffer before reading it.
  return std::unique_ptr<T>(new RT[n]);
}

// Ordering used by the Headers multimap. Two names that differ only in letter case are equivalent,
// because neither sorts before the other, so a lookup for "content-type" finds an entry stored as
// "Content-Type". The stored spelling is left as it was inserted.
struct ci {
  bool operator()(const std::string &s1, const std::string &s2) const {
    // The lambda takes unsigned char because tolower is undefined for negative values other than
    // EOF, which a plain char above 127 would give on platforms where char is signed. When one
    // name is a prefix of the other, the shorter sorts first, so "Accept" comes before
    // "Accept-Encoding".
    return std::lexicographical_compare(s1.begin(), s1.end(), s2.begin(),
                                        s2.end(),
                                        [](unsigned char c1, unsigned char c2) {
                                          return ::tolower(c1) < ::tolower(c2);
                                        });
  }
};

} // namespace detail

using Headers = std::multimap<std::string, std::string, detail::ci>;

using Params = std::multimap<std::string, std::string>;
using Match = std::smatch;

using Progress = std::function<bool(uint64_t current, uint64_t total)>;

// Declared ahead of its definition because ResponseHandler below names it. A reference to an
// incomplete type is enough for that alias.
struct Response;
using ResponseHandler = std::function<bool(const Response &response)>;

// One part of a multipart form, held entirely in memory. The server side exposes parsed parts with
// it in Request::files, the client side takes a list of them as a body, and MultipartContentHeader
// receives one to announce a part. The content is a std::string used as a byte buffer, so it may
// hold embedded null bytes; use its size and not strlen.
struct MultipartFormData {
  std::string name;
  std::string content;
  std::string filename;
  std::string content_type;
};
using MultipartFormDataItems = std::vector<MultipartFormData>;
using MultipartFormDataMap = std::multimap<std::string, MultipartFormData>;

// Output end handed to a content provider. The code that runs the provider fills in the three
// callbacks, and the provider then sends bytes either by calling write directly or by streaming
// into os, whose buffer passes character sequences on to the same write callback.
class DataSink {
public:
  DataSink() : os(&sb_), sb_(*this) {}

  // Copying and moving are disabled because os holds the address of sb_ and sb_ holds a reference
  // back to this object. A relocated sink would still point into the old one.
  DataSink(const DataSink &) = delete;
  DataSink &operator=(const DataSink &) = delete;
  DataSink(DataSink &&) = delete;
  DataSink &operator=(DataSink &&) = delete;

  // Must be assigned before the sink is used: calling an empty std::function throws
  // std::bad_function_call, and output through os ends up here too.
  std::function<bool(const char *data, size_t data_len)> write;
  // Lets a provider that was given no total length say that it has finished, since the receiving
  // side has no byte count from which to work that out.
  std::function<void()> done;
  std::function<bool()> is_writable;
  std::ostream os;

private:
  // Adapts the write callback to the standard stream interface. It sets up no put area of its own,
  // so a character sequence goes to the callback at once and nothing waits for a flush.
  class data_sink_streambuf : public std::streambuf {
  public:
    explicit data_sink_streambuf(DataSink &sink) : sink_(sink) {}

  protected:
    // Called by the stream for runs of characters: inserting the five characters of "hello" into
    // os becomes write(s, 5). Large inserts are not split up, so the callback has to cope with
    // blocks of any size.
    std::streamsize xsputn(const char *s, std::streamsize n) {
      sink_.write(s, static_cast<size_t>(n));
      return n;
    }

  private:
    DataSink &sink_;
  };

  data_sink_streambuf sb_;
};

using ContentProvider =
    std::function<bool(size_t offset, size_t length, DataSink &sink)>;

using ContentProviderWithoutLength =
    std::function<bool(size_t offset, DataSink &sink)>;

using ContentProviderResourceReleaser = std::function<void(bool success)>;

// Counterpart of MultipartFormData for parts whose content is produced on demand. A callback takes
// the place of the content string and there is no length, so the size of the part is not known
// before it has been sent.
struct MultipartFormDataProvider {
  std::string name;
  ContentProviderWithoutLength provider;
  std::string filename;
  std::string content_type;
};
using MultipartFormDataProviderItems = std::vector<MultipartFormDataProvider>;

using ContentReceiverWithProgress =
    std::function<bool(const char *data, size_t data_length, uint64_t offset,
                       uint64_t total_length)>;

using ContentReceiver =
    std::function<bool(const char *data, size_t data_length)>;

using MultipartContentHeader =
    std::function<bool(const MultipartFormData &file)>;

// Handed to handlers that want the request body as a stream. It wraps two functions, one for a
// plain body and one for multipart data, and the number of arguments in the call picks between
// them. With a handler of this kind the data goes to the receiver passed in.
class ContentReader {
public:
  using Reader = std::function<bool(ContentReceiver receiver)>;
  using MultipartReader = std::function<bool(MultipartContentHeader header,
                                             ContentReceiver receiver)>;

  ContentReader(Reader reader, MultipartReader multipart_reader)
      : reader_(std::move(reader)),
        multipart_reader_(std::move(multipart_reader)) {}

  // The multipart form of the call: header announces a part through its MultipartFormData, and
  // receiver takes the bytes of its content. Both return bool, so either can report that reading
  // should not go on.
  bool operator()(MultipartContentHeader header,
                  ContentReceiver receiver) const {
    return multipart_reader_(std::move(header), std::move(receiver));
  }

  // The plain form. The receiver may be called repeatedly with pieces of the body, so it must not
  // assume that one call carries all of it.
  bool operator()(ContentReceiver receiver) const {
    return reader_(std::move(receiver));
  }

  // Public so that other code can reach the wrapped functions directly. Both calls above are const
  // yet still run them, because invoking a std::function is a const operation.
  Reader reader_;
  MultipartReader multipart_reader_;
};

using Range = std::pair<ssize_t, ssize_t>;
using Ranges = std::vector<Range>;

// Serves both directions: the client fills it in to describe what to send, and the server fills it
// in from what it has read before passing it to a handler. The two marked groups below matter to
// one side each, while the first fields are common to both.
struct Request {
  std::string method;
  std::string path;
  Headers headers;
  std::string body;

  std::string remote_addr;
  // -1 stands for a port that has not been filled in; it cannot clash with a real port, which lies
  // between 0 and 65535. The local port below uses the same marker.
  int remote_port = -1;
  std::string local_addr;
  int local_port = -1;

  // for server
  std::string version;
  std::string target;
  // Unlike headers, parameter names compare with case, so "id" and "ID" are separate keys. Being a
  // multimap it keeps repeated names, which get_param_value reaches through its id argument.
  Params params;
  MultipartFormDataMap files;
  // Byte ranges as pairs of signed offsets. The signed type leaves room for negative marker values
  // that a size_t could not hold.
  Ranges ranges;
  // An smatch stores iterators into the string that was matched, not copies of the text. The
  // matched string must stay alive and unchanged for as long as the captures are read.
  Match matches;

  // for client
  ResponseHandler response_handler;
  // The client's streaming receiver. Besides the data it gets an offset and a total length, so a
  // ContentReceiver, which takes only data and size, has to be wrapped before it can be stored
  // here.
  ContentReceiverWithProgress content_receiver;
  Progress progress;
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
  // A borrowed pointer: Request has no destructor that frees it, so handlers must not keep it
  // beyond the life of the connection.
  const SSL *ssl = nullptr;
#endif

  bool has_header(const std::string &key) const;
  // Header names may repeat, as Set-Cookie does. id counts from 0 among the values stored under
  // the same name, in insertion order, and get_header_value_count gives the upper bound for it.
  std::string get_header_value(const std::string &key, size_t id = 0) const;
  // Converts the text through detail::get_header_value<T>. The conversion lives in that function's
  // specialisation for uint64_t, so uint64_t is the type to ask for.
  template <typename T>
  T get_header_value(const std::string &key, size_t id = 0) const;
  size_t get_header_value_count(const std::string &key) const;
  void set_header(const std::string &key, const std::string &val);

  bool has_param(const std::string &key) const;
  std::string get_param_value(const std::string &key, size_t id = 0) const;
  size_t get_param_value_count(const std::string &key) const;

  bool is_multipart_form_data() const;

  bool has_file(const std::string &key) const;
  MultipartFormData get_file_value(const std::string &key) const;

  // private members...
  size_t redirect_count_ = CPPHTTPLIB_REDIRECT_MAX_COUNT;
  // Length that goes with content_provider_. It is kept apart from body because a provider's data
  // never needs to sit in memory as a whole.
  size_t content_length_ = 0;
  ContentProvider content_provider_;
  // Separates a body of unknown length that is sent in chunks from one whose length stands in
  // content_length_.
  bool is_chunked_content_provider_ = false;
  size_t authorization_count_ = 0;
};

// Filled in by server handlers, and returned to client callers inside a Result. The body is either
// held as a string or produced by a content provider; in the second case a releaser can be
// attached that runs when the object is destroyed.
struct Response {
  std::string version;
  // -1 is not an HTTP status, so it tells a response whose status was never set from one that
  // carries a real code.
  int status = -1;
  std::string reason;
  Headers headers;
  std::string body;
  std::string location; // Redirect location

  bool has_header(const std::string &key) const;
  std::string get_header_value(const std::string &key, size_t id = 0) const;
  template <typename T>
  T get_header_value(const std::string &key, size_t id = 0) const;
  size_t get_header_value_count(const std::string &key) const;
  void set_header(const std::string &key, const std::string &val);

  // The default 302 is a temporary redirect. Pass 301 or 308 for a permanent one; 307 and 308 also
  // require the client to repeat the method and body unchanged.
  void set_redirect(const std::string &url, int status = 302);
  void set_content(const char *s, size_t n, const std::string &content_type);
  void set_content(const std::string &s, const std::string &content_type);

  // Use this form when the total size is known beforehand: the provider is then asked for data by
  // offset and length. The releaser is optional, since a null argument makes an empty function,
  // which the destructor skips.
  void set_content_provider(
      size_t length, const std::string &content_type, ContentProvider provider,
      ContentProviderResourceReleaser resource_releaser = nullptr);

  // For content whose size is unknown and which is not sent in chunks. Without a length, an
  // HTTP/1.1 client can recognise the end of such a body only by the connection closing.
  void set_content_provider(
      const std::string &content_type, ContentProviderWithoutLength provider,
      ContentProviderResourceReleaser resource_releaser = nullptr);

  // Also for content of unknown size, but sent with chunked transfer coding, which marks its own
  // end and so lets the connection be used again afterwards.
  void set_chunked_content_provider(
      const std::string &content_type, ContentProviderWithoutLength provider,
      ContentProviderResourceReleaser resource_releaser = nullptr);

  Response() = default;
  Response(const Response &) = default;
  Response &operator=(const Response &) = default;
  Response(Response &&) = default;
  Response &operator=(Response &&) = default;
  // The releaser is where a provider's file handle or buffer gets freed, whichever way the
  // response ends. Since it runs inside a destructor, an exception escaping from it terminates the
  // program.
  ~Response() {
    if (content_provider_resource_releaser_) {
      content_provider_resource_releaser_(content_provider_success_);
    }
  }

  // private members...
  size_t content_length_ = 0;
  ContentProvider content_provider_;
  ContentProviderResourceReleaser content_provider_resource_releaser_;
  bool is_chunked_content_provider_ = false;
  // Starts as false, so a response destroyed before its content was completely delivered passes
  // false to the releaser.
  bool content_provider_success_ = false;
};

// Byte channel that the HTTP code reads from and writes to, so that the same parsing and writing
// code serves different transports. Concrete classes supply the pure virtual calls, and the
// formatted and string writes are conveniences on top. The size_t argument is a request; the
// signed result tells how much was done, so callers must allow for short counts and negative
// errors.
class Stream {
public:
  virtual ~Stream() = default;

  virtual bool is_readable() const = 0;
  virtual bool is_writable() const = 0;

  virtual ssize_t read(char *ptr, size_t size) = 0;
  virtual ssize_t write(const char *ptr, size_t size) = 0;
  virtual void get_remote_ip_and_port(std::string &ip, int &port) const = 0;
  virtual void get_local_ip_and_port(std::string &ip, int &port) const = 0;
  virtual socket_t socket() const = 0;

  template <typename... Args>
  ssize_t write_format(const char *fmt, const Args &...args);
  // Not virtual. A subclass that overrides the two-argument write hides this overload and the
  // std::string one, so call them through a Stream reference or pointer.
  ssize_t write(const char *ptr);
  ssize_t write(const std::string &s);
};

// Where connection work is handed over for execution. Supply another implementation through
// Server::new_task_queue to run requests on an existing executor instead of the ThreadPool below.
class TaskQueue {
public:
  TaskQueue() = default;
  virtual ~TaskQueue() = default;

  virtual void enqueue(std::function<void()> fn) = 0;
  virtual void shutdown() = 0;

  // Does nothing unless overridden, so simple queues can ignore it. A subclass can use it for
  // periodic housekeeping.
  virtual void on_idle() {}
};

// Fixed set of threads sharing one first-in, first-out job list. enqueue adds a job under the
// mutex and wakes a worker; workers sleep on the condition variable until there is a job or
// shutdown is requested. Call shutdown before destroying a pool that has threads, because
// destroying a std::thread that has not been joined terminates the program.
class ThreadPool : public TaskQueue {
public:
  // The threads start in the constructor body, when the mutex, the condition variable and the list
  // are already constructed, although those members are declared after threads_. With n equal to 0
  // no thread exists and queued jobs are never run.
  explicit ThreadPool(size_t n) : shutdown_(false) {
    while (n) {
      threads_.emplace_back(worker(*this));
      n--;
    }
  }

  // Workers hold a reference to this pool, so a copy could not take them over. Declaring the copy
  // constructor also suppresses the implicit move constructor.
  ThreadPool(const ThreadPool &) = delete;
  ~ThreadPool() override = default;

  // Must not be called once shutdown has begun: workers leave when the list is empty, so a job
  // added later may stay in it without being run.
  void enqueue(std::function<void()> fn) override {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      jobs_.push_back(std::move(fn));
    }

    // Notifying after the lock is released keeps the woken worker from blocking at once on a mutex
    // still held here. One wake-up is enough, since one job was added.
    cond_.notify_one();
  }

  // Blocks until the jobs already queued have run, because workers leave only when the list is
  // empty. It must not be called from a job of this pool, as the worker would then try to join
  // itself, nor a second time, since join throws on a thread that has already been joined.
  void shutdown() override {
    // Stop all worker threads...
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // Set under the mutex so that a worker cannot test the flag, miss the change and then go to
      // sleep after the notification has passed.
      shutdown_ = true;
    }

    // All workers have to wake to see the flag; waking a single one would leave the others asleep
    // and the joins below waiting for ever.
    cond_.notify_all();

    // Join...
    for (auto &t : threads_) {
      t.join();
    }
  }

private:
  // Function object that each thread runs. The thread gets its own copy of it, but the copies
  // refer to the same pool, whose address must therefore not change.
  struct worker {
    explicit worker(ThreadPool &pool) : pool_(pool) {}

    void operator()() {
      for (;;) {
        // Declared inside the loop so that a finished job, with everything it captured, is
        // destroyed before the worker goes back to waiting.
        std::function<void()> fn;
        {
          std::unique_lock<std::mutex> lock(pool_.mutex_);

          // The predicate is checked before sleeping and again after each wake-up, which covers
          // spurious wake-ups as well as jobs queued while every worker was busy.
          pool_.cond_.wait(
              lock, [&] { return !pool_.jobs_.empty() || pool_.shutdown_; });

          // Both conditions are needed. Stopping on shutdown_ alone would drop jobs still waiting:
          // with three jobs queued at shutdown, the workers run all three and then leave.
          if (pool_.shutdown_ && pool_.jobs_.empty()) { break; }

          // The job is moved out before its list node is removed, so the function and its captures
          // are not copied while the mutex is held.
          fn = std::move(pool_.jobs_.front());
          pool_.jobs_.pop_front();
        }

        assert(true == static_cast<bool>(fn));
        // Runs with the mutex released, so that other workers can take jobs and the job itself may
        // call enqueue. No exception is caught here; one that escapes a job terminates the
        // process.
        fn();
      }
    }

    ThreadPool &pool_;
  };
  friend struct worker;

  std::vector<std::thread> threads_;
  std::list<std::function<void()>> jobs_;

  // A plain bool is enough because, after construction, it is read and written only with mutex_
  // held.
  bool shutdown_;

  std::condition_variable cond_;
  std::mutex mutex_;
};

using Logger = std::function<void(const Request &, const Response &)>;

using SocketOptions = std::function<void(socket_t sock)>;

// Declared before Server because that class uses it as the default value of socket_options_. The
// inline definition follows further down.
void default_socket_options(socket_t sock);

// Holds the routing tables, limits and callbacks, binds a listening socket and serves the
// connections it accepts. Handlers and settings should be in place before listening starts, since
// the containers that hold them have no mutex of their own. SSLServer reuses the class by
// overriding how an accepted socket is processed.
class Server {
public:
  using Handler = std::function<void(const Request &, Response &)>;

  using ExceptionHandler =
      std::function<void(const Request &, Response &, std::exception_ptr ep)>;

  // Lets a handler say whether it has dealt with the request. A pre-routing handler that returns
  // Handled ends the processing there, while Unhandled lets the normal routing go on.
  enum class HandlerResponse {
    Handled,
    Unhandled,
  };
  using HandlerWithResponse =
      std::function<HandlerResponse(const Request &, Response &)>;

  using HandlerWithContentReader = std::function<void(
      const Request &, Response &, const ContentReader &content_reader)>;

  using Expect100ContinueHandler =
      std::function<int(const Request &, Response &)>;

  Server();

  virtual ~Server();

  virtual bool is_valid() const;

  // The pattern is kept as a std::regex, so characters such as '.' have their regex meaning and
  // groups end up in Request::matches. For example, R"(/items/(\d+))" captures the number. The
  // result is a reference to the server, which allows registrations to be chained.
  Server &Get(const std::string &pattern, Handler handler);
  Server &Post(const std::string &pattern, Handler handler);
  // The shape of the callable picks the overload: a lambda with two parameters becomes a Handler,
  // and one with a third ContentReader parameter lands here. The two kinds are kept in separate
  // tables because this one runs with the body still unread.
  Server &Post(const std::string &pattern, HandlerWithContentReader handler);
  Server &Put(const std::string &pattern, Handler handler);
  Server &Put(const std::string &pattern, HandlerWithContentReader handler);
  Server &Patch(const std::string &pattern, Handler handler);
  Server &Patch(const std::string &pattern, HandlerWithContentReader handler);
  Server &Delete(const std::string &pattern, Handler handler);
  Server &Delete(const std::string &pattern, HandlerWithContentReader handler);
  Server &Options(const std::string &pattern, Handler handler);

  bool set_base_dir(const std::string &dir,
                    const std::string &mount_point = std::string());
  // Maps a URL prefix to a directory on disk, with headers to add to the files served from it. It
  // returns bool and not the server, so it cannot stand in the middle of a chain and its result
  // should be checked.
  bool set_mount_point(const std::string &mount_point, const std::string &dir,
                       Headers headers = Headers());
  bool remove_mount_point(const std::string &mount_point);
  Server &set_file_extension_and_mimetype_mapping(const std::string &ext,
                                                  const std::string &mime);
  Server &set_file_request_handler(Handler handler);

  Server &set_error_handler(HandlerWithResponse handler);
  // For error handlers that have no verdict to report. Both overloads serve the same
  // error_handler_ member, which stores the HandlerWithResponse form, so the most recent call of
  // either one is in effect.
  Server &set_error_handler(Handler handler);
  Server &set_exception_handler(ExceptionHandler handler);
  Server &set_pre_routing_handler(HandlerWithResponse handler);
  Server &set_post_routing_handler(Handler handler);

  // The handler's int is the status used to answer an "Expect: 100-continue" request. 100 invites
  // the client to send the body, while a code such as 417 turns it away before the body is
  // transferred.
  Server &set_expect_100_continue_handler(Expect100ContinueHandler handler);
  Server &set_logger(Logger logger);

  Server &set_address_family(int family);
  Server &set_tcp_nodelay(bool on);
  Server &set_socket_options(SocketOptions socket_options);

  Server &set_default_headers(Headers headers);

  Server &set_keep_alive_max_count(size_t count);
  // Whole seconds only: unlike the read, write and idle settings, this one has neither a
  // microsecond part nor a duration overload.
  Server &set_keep_alive_timeout(time_t sec);

  Server &set_read_timeout(time_t sec, time_t usec = 0);
  template <class Rep, class Period>
  Server &set_read_timeout(const std::chrono::duration<Rep, Period> &duration);

  Server &set_write_timeout(time_t sec, time_t usec = 0);
  template <class Rep, class Period>
  Server &set_write_timeout(const std::chrono::duration<Rep, Period> &duration);

  Server &set_idle_interval(time_t sec, time_t usec = 0);
  template <class Rep, class Period>
  Server &set_idle_interval(const std::chrono::duration<Rep, Period> &duration);

  Server &set_payload_max_length(size_t length);

  // Binding and accepting are separate steps, so a program can bind, do other work such as
  // announcing the port, and then call listen_after_bind. listen does both in one call.
  bool bind_to_port(const std::string &host, int port, int socket_flags = 0);
  // The operating system chooses a free port and the number is returned, so tests and local tools
  // need not agree on one in advance. A negative result means that binding failed.
  int bind_to_any_port(const std::string &host, int socket_flags = 0);
  bool listen_after_bind();

  // Blocks the calling thread while the server runs. A program that has other work to do must run
  // it on a thread of its own and call stop from elsewhere.
  bool listen(const std::string &host, int port, int socket_flags = 0);

  bool is_running() const;
  void stop();

  // Factory for the queue that runs connections. A lambda returning new ThreadPool(12), for
  // example, gives twelve workers. It has to be set before listening starts.
  std::function<TaskQueue *(void)> new_task_queue;

protected:
  // Handles one request on an open stream; connection_closed reports back whether the connection
  // can carry another. setup_request receives the Request, which gives a subclass the chance to
  // add transport details such as the ssl pointer.
  bool process_request(Stream &strm, bool close_connection,
                       bool &connection_closed,
                       const std::function<void(Request &)> &setup_request);

  // Atomic because stop may be called on one thread while another is accepting connections on the
  // same socket.
  std::atomic<socket_t> svr_sock_;
  size_t keep_alive_max_count_ = CPPHTTPLIB_KEEPALIVE_MAX_COUNT;
  time_t keep_alive_timeout_sec_ = CPPHTTPLIB_KEEPALIVE_TIMEOUT_SECOND;
  time_t read_timeout_sec_ = CPPHTTPLIB_READ_TIMEOUT_SECOND;
  time_t read_timeout_usec_ = CPPHTTPLIB_READ_TIMEOUT_USECOND;
  time_t write_timeout_sec_ = CPPHTTPLIB_WRITE_TIMEOUT_SECOND;
  time_t write_timeout_usec_ = CPPHTTPLIB_WRITE_TIMEOUT_USECOND;
  time_t idle_interval_sec_ = CPPHTTPLIB_IDLE_INTERVAL_SECOND;
  time_t idle_interval_usec_ = CPPHTTPLIB_IDLE_INTERVAL_USECOND;
  size_t payload_max_length_ = CPPHTTPLIB_PAYLOAD_MAX_LENGTH;

private:
  using Handlers = std::vector<std::pair<std::regex, Handler>>;
  using HandlersForContentReader =
      std::vector<std::pair<std::regex, HandlerWithContentReader>>;

  // The socket_options callback is passed in so that it can run on the new socket before bind;
  // options such as SO_REUSEADDR have no effect on a bind that has already happened.
  socket_t create_server_socket(const std::string &host, int port,
                                int socket_flags,
                                SocketOptions socket_options) const;
  int bind_internal(const std::string &host, int port, int socket_flags);
  bool listen_internal();

  bool routing(Request &req, Response &res, Stream &strm);
  bool handle_file_request(const Request &req, Response &res,
                           bool head = false);
  bool dispatch_request(Request &req, Response &res, const Handlers &handlers);
  bool
  dispatch_request_for_content_reader(Request &req, Response &res,
                                      ContentReader content_reader,
                                      const HandlersForContentReader &handlers);

  bool parse_request_line(const char *s, Request &req);
  void apply_ranges(const Request &req, Response &res,
                    std::string &content_type, std::string &boundary);
  bool write_response(Stream &strm, bool close_connection, const Request &req,
                      Response &res);
  bool write_response_with_content(Stream &strm, bool close_connection,
                                   const Request &req, Response &res);
  bool write_response_core(Stream &strm, bool close_connection,
                           const Request &req, Response &res,
                           bool need_apply_ranges);
  bool write_content_with_provider(Stream &strm, const Request &req,
                                   Response &res, const std::string &boundary,
                                   const std::string &content_type);
  bool read_content(Stream &strm, Request &req, Response &res);
  bool
  read_content_with_content_receiver(Stream &strm, Request &req, Response &res,
                                     ContentReceiver receiver,
                                     MultipartContentHeader multipart_header,
                                     ContentReceiver multipart_receiver);
  bool read_content_core(Stream &strm, Request &req, Response &res,
                         ContentReceiver receiver,
                         MultipartContentHeader mulitpart_header,
                         ContentReceiver multipart_receiver);

  // Private but virtual: SSLServer can override it although it cannot call it. An override takes
  // over the socket and must close it as well.
  virtual bool process_and_close_socket(socket_t sock);

  // One served directory. The entries sit in a vector and not in a map keyed by mount point, so
  // the order of registration is kept and several directories can be listed under the same prefix.
  struct MountPointEntry {
    std::string mount_point;
    std::string base_dir;
    Headers headers;
  };
  std::vector<MountPointEntry> base_dirs_;

  // Atomic so that is_running can be asked from a thread other than the listening one.
  std::atomic<bool> is_running_;
  std::map<std::string, std::string> file_extension_and_mimetype_map_;
  Handler file_request_handler_;
  // Pairs of compiled pattern and handler, in registration order. Compiling at registration time
  // means that a bad pattern throws std::regex_error there and not while a request is being
  // served.
  Handlers get_handlers_;
  Handlers post_handlers_;
  HandlersForContentReader post_handlers_for_content_reader_;
  Handlers put_handlers_;
  HandlersForContentReader put_handlers_for_content_reader_;
  Handlers patch_handlers_;
  HandlersForContentReader patch_handlers_for_content_reader_;
  Handlers delete_handlers_;
  HandlersForContentReader delete_handlers_for_content_reader_;
  Handlers options_handlers_;
  HandlerWithResponse error_handler_;
  ExceptionHandler exception_handler_;
  HandlerWithResponse pre_routing_handler_;
  Handler post_routing_handler_;
  Logger logger_;
  Expect100ContinueHandler expect_100_continue_handler_;

  // AF_UNSPEC allows both IPv4 and IPv6 addresses; set_address_family narrows it to one of them.
  int address_family_ = AF_UNSPEC;
  bool tcp_nodelay_ = CPPHTTPLIB_TCP_NODELAY;
  SocketOptions socket_options_ = default_socket_options;

  Headers default_headers_;
};

// Reasons for a failed client call. operator<< prints the numeric value next to the name, so
// insert new entries at the end to keep the existing numbers, and add a matching case to
// to_string, which otherwise answers "Invalid".
enum class Error {
  Success = 0,
  Unknown,
  Connection,
  BindIPAddress,
  Read,
  Write,
  ExceedRedirectCount,
  Canceled,
  SSLConnection,
  SSLLoadingCerts,
  SSLServerVerification,
  UnsupportedMultipartBoundaryChars,
  Compression,
  ConnectionTimeout,
};

std::string to_string(const Error error);

std::ostream &operator<<(std::ostream &os, const Error &obj);

// Outcome of a client call: either owns a Response or is empty and carries the reason in error().
// Test it before using the response. A true result means that a response was received, not that it
// reports success, so a 404 is also true and its status must be checked separately. Owning the
// response through a unique_ptr makes the object movable but not copyable.
class Result {
public:
  Result(std::unique_ptr<Response> &&res, Error err,
         Headers &&request_headers = Headers{})
      : res_(std::move(res)), err_(err),
        request_headers_(std::move(request_headers)) {}
  // Response
  operator bool() const { return res_ != nullptr; }
  // Allows a result to be compared with nullptr as if it were a pointer, alongside the bool
  // conversion.
  bool operator==(std::nullptr_t) const { return res_ == nullptr; }
  bool operator!=(std::nullptr_t) const { return res_ != nullptr; }
  // Precondition: the result holds a response. No check is made here, and with an empty result
  // this dereferences a null pointer.
  const Response &value() const { return *res_; }
  Response &value() { return *res_; }
  const Response &operator*() const { return *res_; }
  Response &operator*() { return *res_; }
  // Gives a null pointer for an empty result, so res->status needs the same test beforehand as
  // value().
  const Response *operator->() const { return res_.get(); }
  Response *operator->() { return res_.get(); }

  // Error
  Error error() const { return err_; }

  // Request Headers
  bool has_request_header(const std::string &key) const;
  std::string get_request_header_value(const std::string &key,
                                       size_t id = 0) const;
  template <typename T>
  T get_request_header_value(const std::string &key, size_t id = 0) const;
  size_t get_request_header_value_count(const std::string &key) const;

private:
  std::unique_ptr<Response> res_;
  Error err_;
  // The headers that went with the request, kept so that a caller can look at them even when no
  // response came back. The parameter defaults to an empty set.
  Headers request_headers_;
};

// Plain HTTP client for one host and port, working over one stored socket. The verb methods are
// shorthands that describe a request and send it, and the setters give the defaults applied to it.
// Connecting, TLS shutdown, socket processing and is_ssl are virtual, which is how SSLClient puts
// TLS underneath while sharing the rest.
class ClientImpl {
public:
  explicit ClientImpl(const std::string &host);

  explicit ClientImpl(const std::string &host, int port);

  explicit ClientImpl(const std::string &host, int port,
                      const std::string &client_cert_path,
                      const std::string &client_key_path);

  virtual ~ClientImpl();

  virtual bool is_valid() const;

  Result Get(const std::string &path);
  Result Get(const std::string &path, const Headers &headers);
  Result Get(const std::string &path, Progress progress);
  Result Get(const std::string &path, const Headers &headers,
             Progress progress);
  // Passes the body to the receiver piece by piece as it arrives, which suits downloads too large
  // to hold in a string. Returning false from the receiver cancels the transfer.
  Result Get(const std::string &path, ContentReceiver content_receiver);
  Result Get(const std::string &path, const Headers &headers,
             ContentReceiver content_receiver);
  Result Get(const std::string &path, ContentReceiver content_receiver,
             Progress progress);
  Result Get(const std::string &path, const Headers &headers,
             ContentReceiver content_receiver, Progress progress);
  // response_handler runs once the status and headers are known and before the body is received,
  // so a caller can refuse a response early by returning false.
  Result Get(const std::string &path, ResponseHandler response_handler,
             ContentReceiver content_receiver);
  Result Get(const std::string &path, const Headers &headers,
             ResponseHandler response_handler,
             ContentReceiver content_receiver);
  Result Get(const std::string &path, ResponseHandler response_handler,
             ContentReceiver content_receiver, Progress progress);
  Result Get(const std::string &path, const Headers &headers,
             ResponseHandler response_handler, ContentReceiver content_receiver,
             Progress progress);

  // The parameters are added to the path as a query string, which spares the caller from encoding
  // them by hand. This is unlike Post with Params, where they form the body.
  Result Get(const std::string &path, const Params &params,
             const Headers &headers, Progress progress = nullptr);
  Result Get(const std::string &path, const Params &params,
             const Headers &headers, ContentReceiver content_receiver,
             Progress progress = nullptr);
  Result Get(const std::string &path, const Params &params,
             const Headers &headers, ResponseHandler response_handler,
             ContentReceiver content_receiver, Progress progress = nullptr);

  Result Head(const std::string &path);
  Result Head(const std::string &path, const Headers &headers);

  Result Post(const std::string &path);
  Result Post(const std::string &path, const Headers &headers);
  // Takes a pointer with an explicit length, so the body may contain null bytes and need not be
  // null-terminated.
  Result Post(const std::string &path, const char *body, size_t content_length,
              const std::string &content_type);
  Result Post(const std::string &path, const Headers &headers, const char *body,
              size_t content_length, const std::string &content_type);
  Result Post(const std::string &path, const std::string &body,
              const std::string &content_type);
  Result Post(const std::string &path, const Headers &headers,
              const std::string &body, const std::string &content_type);
  // The provider is asked for data by offset and length until content_length bytes have been
  // produced, so large uploads need not be held in memory.
  Result Post(const std::string &path, size_t content_length,
              ContentProvider content_provider,
              const std::string &content_type);
  // For uploads whose size is not known in advance. The provider calls done on its sink to finish.
  Result Post(const std::string &path,
              ContentProviderWithoutLength content_provider,
              const std::string &content_type);
  Result Post(const std::string &path, const Headers &headers,
              size_t content_length, ContentProvider content_provider,
              const std::string &content_type);
  Result Post(const std::string &path, const Headers &headers,
              ContentProviderWithoutLength content_provider,
              const std::string &content_type);
  // Sends the parameters as a URL-encoded form body, the format of a simple HTML form.
  Result Post(const std::string &path, const Params &params);
  Result Post(const std::string &path, const Headers &headers,
              const Params &params);
  Result Post(const std::string &path, const MultipartFormDataItems &items);
  Result Post(const std::string &path, const Headers &headers,
              const MultipartFormDataItems &items);
  // Uses the caller's boundary instead of a generated one. It must not occur within the content of
  // the items, and characters that are not allowed in a boundary are reported as
  // UnsupportedMultipartBoundaryChars.
  Result Post(const std::string &path, const Headers &headers,
              const MultipartFormDataItems &items, const std::string &boundary);
  // Combines parts held in memory with parts produced by callbacks. As the latter have no known
  // length, the total size of the body cannot be stated beforehand.
  Result Post(const std::string &path, const Headers &headers,
              const MultipartFormDataItems &items,
              const MultipartFormDataProviderItems &provider_items);

  Result Put(const std::string &path);
  Result Put(const std::string &path, const char *body, size_t content_length,
             const std::string &content_type);
  Result Put(const std::string &path, const Headers &headers, const char *body,
             size_t content_length, const std::string &content_type);
  Result Put(const std::string &path, const std::string &body,
             const std::string &content_type);
  Result Put(const std::string &path, const Headers &headers,
             const std::string &body, const std::string &content_type);
  Result Put(const std::string &path, size_t content_length,
             ContentProvider content_provider, const std::string &content_type);
  Result Put(const std::string &path,
             ContentProviderWithoutLength content_provider,
             const std::string &content_type);
  Result Put(const std::string &path, const Headers &headers,
             size_t content_length, ContentProvider content_provider,
             const std::string &content_type);
  Result Put(const std::string &path, const Headers &headers,
             ContentProviderWithoutLength content_provider,
             const std::string &content_type);
  Result Put(const std::string &path, const Params &params);
  Result Put(const std::string &path, const Headers &headers,
             const Params &params);
  Result Put(const std::string &path, const MultipartFormDataItems &items);
  Result Put(const std::string &path, const Headers &headers,
             const MultipartFormDataItems &items);
  Result Put(const std::string &path, const Headers &headers,
             const MultipartFormDataItems &items, const std::string &boundary);
  Result Put(const std::string &path, const Headers &headers,
             const MultipartFormDataItems &items,
             const MultipartFormDataProviderItems &provider_items);

  Result Patch(const std::string &path);
  Result Patch(const std::string &path, const char *body, size_t content_length,
               const std::string &content_type);
  Result Patch(const std::string &path, const Headers &headers,
               const char *body, size_t content_length,
               const std::string &content_type);
  Result Patch(const std::string &path, const std::string &body,
               const std::string &content_type);
  Result Patch(const std::string &path, const Headers &headers,
               const std::string &body, const std::string &content_type);
  Result Patch(const std::string &path, size_t content_length,
               ContentProvider content_provider,
               const std::string &content_type);
  Result Patch(const std::string &path,
               ContentProviderWithoutLength content_provider,
               const std::string &content_type);
  Result Patch(const std::string &path, const Headers &headers,
               size_t content_length, ContentProvider content_provider,
               const std::string &content_type);
  Result Patch(const std::string &path, const Headers &headers,
               ContentProviderWithoutLength content_provider,
               const std::string &content_type);

  Result Delete(const std::string &path);
  Result Delete(const std::string &path, const Headers &headers);
  Result Delete(const std::string &path, const char *body,
                size_t content_length, const std::string &content_type);
  Result Delete(const std::string &path, const Headers &headers,
                const char *body, size_t content_length,
                const std::string &content_type);
  Result Delete(const std::string &path, const std::string &body,
                const std::string &content_type);
  Result Delete(const std::string &path, const Headers &headers,
                const std::string &body, const std::string &content_type);

  Result Options(const std::string &path);
  Result Options(const std::string &path, const Headers &headers);

  // Lower-level form that works on the caller's own objects. req is not const, so it may be
  // altered while being sent; pass a copy if the original is still needed. The overload below
  // takes a const request and packs the outcome into a Result.
  bool send(Request &req, Response &res, Error &error);
  Result send(const Request &req);

  size_t is_socket_open() const;

  socket_t socket() const;

  void stop();

  // Maps host names to IP addresses to connect to, bypassing DNS for those names. The host name
  // itself stays in use, for example in the Host header.
  void set_hostname_addr_map(std::map<std::string, std::string> addr_map);

  void set_default_headers(Headers headers);

  void set_address_family(int family);
  void set_tcp_nodelay(bool on);
  void set_socket_options(SocketOptions socket_options);

  void set_connection_timeout(time_t sec, time_t usec = 0);
  template <class Rep, class Period>
  void
  set_connection_timeout(const std::chrono::duration<Rep, Period> &duration);

  void set_read_timeout(time_t sec, time_t usec = 0);
  template <class Rep, class Period>
  void set_read_timeout(const std::chrono::duration<Rep, Period> &duration);

  void set_write_timeout(time_t sec, time_t usec = 0);
  template <class Rep, class Period>
  void set_write_timeout(const std::chrono::duration<Rep, Period> &duration);

  void set_basic_auth(const std::string &username, const std::string &password);
  void set_bearer_token_auth(const std::string &token);
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
  void set_digest_auth(const std::string &username,
                       const std::string &password);
#endif

  // Off by default, see keep_alive_. When on, the open socket can serve further requests, which
  // saves a new connection for each one.
  void set_keep_alive(bool on);
  void set_follow_location(bool on);

  void set_url_encode(bool on);

  void set_compress(bool on);

  void set_decompress(bool on);

  void set_interface(const std::string &intf);

  void set_proxy(const std::string &host, int port);
  void set_proxy_basic_auth(const std::string &username,
                            const std::string &password);
  void set_proxy_bearer_token_auth(const std::string &token);
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
  void set_proxy_digest_auth(const std::string &username,
                             const std::string &password);
#endif

#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
  void set_ca_cert_path(const std::string &ca_cert_file_path,
                        const std::string &ca_cert_dir_path = std::string());
  void set_ca_cert_store(X509_STORE *ca_cert_store);
#endif

#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
  // Turning this off accepts any certificate, so the connection is still encrypted but the
  // identity of the server is not established.
  void enable_server_certificate_verification(bool enabled);
#endif

  void set_logger(Logger logger);

protected:
  // The descriptor together with its TLS session, so that both are passed around and reset as a
  // unit. It has no destructor that closes anything; cleanup goes through the shutdown and close
  // calls below.
  struct Socket {
    socket_t sock = INVALID_SOCKET;
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
    SSL *ssl = nullptr;
#endif

    // Judged by the descriptor alone: a socket counts as open after connecting, even before a TLS
    // session exists.
    bool is_open() const { return sock != INVALID_SOCKET; }
  };

  Result send_(Request &&req);

  virtual bool create_and_connect_socket(Socket &socket, Error &error);

  // All of:
  //   shutdown_ssl
  //   shutdown_socket
  //   close_socket
  // should ONLY be called when socket_mutex_ is locked.
  // Also, shutdown_ssl and close_socket should also NOT be called concurrently
  // with a DIFFERENT thread sending requests using that socket.
  virtual void shutdown_ssl(Socket &socket, bool shutdown_gracefully);
  // Ends traffic in both directions but leaves the descriptor allocated, so a thread blocked on
  // the socket wakes up while the number cannot yet be given to another file.
  void shutdown_socket(Socket &socket);
  // Gives the descriptor back to the system, which may reuse the number at once. That is why it
  // comes last and must not overlap with another thread's use of the socket.
  void close_socket(Socket &socket);

  bool process_request(Stream &strm, Request &req, Response &res,
                       bool close_connection, Error &error);

  bool write_content_with_provider(Stream &strm, const Request &req,
                                   Error &error);

  void copy_settings(const ClientImpl &rhs);

  // Socket endoint information
  const std::string host_;
  // Host and port are const, so a client stays tied to one endpoint for its lifetime and the class
  // has no usable assignment operator.
  const int port_;
  const std::string host_and_port_;

  // Current open socket
  Socket socket_;
  // Mutable so that const queries about the socket can lock it too. It guards the socket state for
  // short moments, whereas request_mutex_ below covers a whole request.
  mutable std::mutex socket_mutex_;
  // Lets one request at a time use the shared socket. It is recursive because a request may start
  // another one on the same thread, as when it follows a redirect; a plain mutex would deadlock
  // there.
  std::recursive_mutex request_mutex_;

  // These are all protected under socket_mutex
  size_t socket_requests_in_flight_ = 0;
  // A default-constructed id matches no running thread, so it means that no request is in
  // progress. Otherwise it identifies the thread using the socket, which tells a nested request
  // from one made by another thread.
  std::thread::id socket_requests_are_from_thread_ = std::thread::id();
  // Set when the socket ought to be closed while a request is still using it. The closing is then
  // left to the end of that request, which keeps to the rule above about not closing under another
  // thread.
  bool socket_should_be_closed_when_request_is_done_ = false;

  // Hostname-IP map
  std::map<std::string, std::string> addr_map_;

  // Default headers
  Headers default_headers_;

  // Settings
  std::string client_cert_path_;
  std::string client_key_path_;

  time_t connection_timeout_sec_ = CPPHTTPLIB_CONNECTION_TIMEOUT_SECOND;
  time_t connection_timeout_usec_ = CPPHTTPLIB_CONNECTION_TIMEOUT_USECOND;
  time_t read_timeout_sec_ = CPPHTTPLIB_READ_TIMEOUT_SECOND;
  time_t read_timeout_usec_ = CPPHTTPLIB_READ_TIMEOUT_USECOND;
  time_t write_timeout_sec_ = CPPHTTPLIB_WRITE_TIMEOUT_SECOND;
  time_t write_timeout_usec_ = CPPHTTPLIB_WRITE_TIMEOUT_USECOND;

  std::string basic_auth_username_;
  std::string basic_auth_password_;
  std::string bearer_token_auth_token_;
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
  std::string digest_auth_username_;
  std::string digest_auth_password_;
#endif

  bool keep_alive_ = false;
  bool follow_location_ = false;

  bool url_encode_ = true;

  int address_family_ = AF_UNSPEC;
  bool tcp_nodelay_ = CPPHTTPLIB_TCP_NODELAY;
  // Empty by default, unlike the server's, so it must be tested before being called.
  SocketOptions socket_options_ = nullptr;

  bool compress_ = false;
  // Response bodies are decompressed by default, while request bodies are compressed only on
  // demand, since a client cannot tell beforehand whether the server accepts that.
  bool decompress_ = true;

  std::string interface_;

  std::string proxy_host_;
  // -1 together with an empty host means that no proxy has been configured.
  int proxy_port_ = -1;

  std::string proxy_basic_auth_username_;
  std::string proxy_basic_auth_password_;
  std::string proxy_bearer_token_auth_token_;
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
  std::string proxy_digest_auth_username_;
  std::string proxy_digest_auth_password_;
#endif

#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
  std::string ca_cert_file_path_;
  std::string ca_cert_dir_path_;

  X509_STORE *ca_cert_store_ = nullptr;
#endif

#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
  bool server_certificate_verification_ = true;
#endif

  Logger logger_;

private:
  socket_t create_client_socket(Error &error) const;
  bool read_response_line(Stream &strm, const Request &req, Response &res);
  bool write_request(Stream &strm, Request &req, bool close_connection,
                     Error &error);
  bool redirect(Request &req, Response &res, Error &error);
  bool handle_request(Stream &strm, Request &req, Response &res,
                      bool close_connection, Error &error);
  // Common path for verbs that carry a body, which comes in one of three forms: pointer with
  // length, provider with length, or provider without length. A failure is described in error, so
  // a null result should be read together with it.
  std::unique_ptr<Response> send_with_content_provider(
      Request &req, const char *body, size_t content_length,
      ContentProvider content_provider,
      ContentProviderWithoutLength content_provider_without_length,
      const std::string &content_type, Error &error);
  Result send_with_content_provider(
      const std::string &method, const std::string &path,
      const Headers &headers, const char *body, size_t content_length,
      ContentProvider content_provider,
      ContentProviderWithoutLength content_provider_without_length,
      const std::string &content_type);
  // Turns a whole set of parts into a single provider, so a multipart upload can follow the same
  // path as any other body of unknown length.
  ContentProviderWithoutLength get_multipart_content_provider(
      const std::string &boundary, const MultipartFormDataItems &items,
      const MultipartFormDataProviderItems &provider_items);

  std::string adjust_host_string(const std::string &host) const;

  // Wraps the socket in a Stream and runs the callback on it. SSLClient overrides this to supply
  // an encrypted stream, so the request code inside the callback stays the same for both.
  virtual bool process_socket(const Socket &socket,
                              std::function<bool(Stream &strm)> callback);
  virtual bool is_ssl() const;
};

// The class most programs use. It owns a ClientImpl, which may be an SSLClient when the given
// scheme asks for https, and passes calls on to it. Its public methods mirror those of ClientImpl,
// so a new overload has to be added to both classes to be reachable from here.
class Client {
public:
  // Universal interface
  explicit Client(const std::string &scheme_host_port);

  explicit Client(const std::string &scheme_host_port,
                  const std::string &client_cert_path,
                  const std::string &client_key_path);

  // HTTP only interface
  explicit Client(const std::string &host, int port);

  explicit Client(const std::string &host, int port,
                  const std::string &client_cert_path,
                  const std::string &client_key_path);

  // After a move the source has a null cli_, so it may only be destroyed; any forwarding call on
  // it would go through that null pointer. Declaring this constructor also removes the implicit
  // copy operations.
  Client(Client &&) = default;

  ~Client();

  bool is_valid() const;

  // The verb methods from here on have the same signatures and meaning as in ClientImpl, where the
  // differences between the overloads are described.
  Result Get(const std::string &path);
  Result Get(const std::string &path, const Headers &headers);
  Result Get(const std::string &path, Progress progress);
  Result Get(const std::string &path, const Headers &headers,
             Progress progress);
  Result Get(const std::string &path, ContentReceiver content_receiver);
  Result Get(const std::string &path, const Headers &headers,
             ContentReceiver content_receiver);
  Result Get(const std::string &path, ContentReceiver content_receiver,
             Progress progress);
  Result Get(const std::string &path, const Headers &headers,
             ContentReceiver content_receiver, Progress progress);
  Result Get(const std::string &path, ResponseHandler response_handler,
             ContentReceiver content_receiver);
  Result Get(const std::string &path, const Headers &headers,
             ResponseHandler response_handler,
             ContentReceiver content_receiver);
  Result Get(const std::string &path, const Headers &headers,
             ResponseHandler response_handler, ContentReceiver content_receiver,
             Progress progress);
  Result Get(const std::string &path, ResponseHandler response_handler,
             ContentReceiver content_receiver, Progress progress);

  Result Get(const std::string &path, const Params &params,
             const Headers &headers, Progress progress = nullptr);
  Result Get(const std::string &path, const Params &params,
             const Headers &headers, ContentReceiver content_receiver,
             Progress progress = nullptr);
  Result Get(const std::string &path, const Params &params,
             const Headers &headers, ResponseHandler response_handler,
             ContentReceiver content_receiver, Progress progress = nullptr);

  Result Head(const std::string &path);
  Result Head(const std::string &path, const Headers &headers);

  Result Post(const std::string &path);
  Result Post(const std::string &path, const Headers &headers);
  Result Post(const std::string &path, const char *body, size_t content_length,
              const std::string &content_type);
  Result Post(const std::string &path, const Headers &headers, const char *body,
              size_t content_length, const std::string &content_type);
  Result Post(const std::string &path, const std::string &body,
              const std::string &content_type);
  Result Post(const std::string &path, const Headers &headers,
              const std::string &body, const std::string &content_type);
  Result Post(const std::string &path, size_t content_length,
              ContentProvider content_provider,
              const std::string &content_type);
  Result Post(const std::string &path,
              ContentProviderWithoutLength content_provider,
              const std::string &content_type);
  Result Post(const std::string &path, const Headers &headers,
              size_t content_length, ContentProvider content_provider,
              const std::string &content_type);
  Result Post(const std::string &path, const Headers &headers,
              ContentProviderWithoutLength content_provider,
              const std::string &content_type);
  Result Post(const std::string &path, const Params &params);
  Result Post(const std::string &path, const Headers &headers,
              const Params &params);
  Result Post(const std::string &path, const MultipartFormDataItems &items);
  Result Post(const std::string &path, const Headers &headers,
              const MultipartFormDataItems &items);
  Result Post(const std::string &path, const Headers &headers,
              const MultipartFormDataItems &items, const std::string &boundary);
  Result Post(const std::string &path, const Headers &headers,
              const MultipartFormDataItems &items,
              const MultipartFormDataProviderItems &provider_items);

  Result Put(const std::string &path);
  Result Put(const std::string &path, const char *body, size_t content_length,
             const std::string &content_type);
  Result Put(const std::string &path, const Headers &headers, const char *body,
             size_t content_length, const std::string &content_type);
  Result Put(const std::string &path, const std::string &body,
             const std::string &content_type);
  Result Put(const std::string &path, const Headers &headers,
             const std::string &body, const std::string &content_type);
  Result Put(const std::string &path, size_t content_length,
             ContentProvider content_provider, const std::string &content_type);
  Result Put(const std::string &path,
             ContentProviderWithoutLength content_provider,
             const std::string &content_type);
  Result Put(const std::string &path, const Headers &headers,
             size_t content_length, ContentProvider content_provider,
             const std::string &content_type);
  Result Put(const std::string &path, const Headers &headers,
             ContentProviderWithoutLength content_provider,
             const std::string &content_type);
  Result Put(const std::string &path, const Params &params);
  Result Put(const std::string &path, const Headers &headers,
             const Params &params);
  Result Put(const std::string &path, const MultipartFormDataItems &items);
  Result Put(const std::string &path, const Headers &headers,
             const MultipartFormDataItems &items);
  Result Put(const std::string &path, const Headers &headers,
             const MultipartFormDataItems &items, const std::string &boundary);
  Result Put(const std::string &path, const Headers &headers,
             const MultipartFormDataItems &items,
             const MultipartFormDataProviderItems &provider_items);

  Result Patch(const std::string &path);
  Result Patch(const std::string &path, const char *body, size_t content_length,
               const std::string &content_type);
  Result Patch(const std::string &path, const Headers &headers,
               const char *body, size_t content_length,
               const std::string &content_type);
  Result Patch(const std::string &path, const std::string &body,
               const std::string &content_type);
  Result Patch(const std::string &path, const Headers &headers,
               const std::string &body, const std::string &content_type);
  Result Patch(const std::string &path, size_t content_length,
               ContentProvider content_provider,
               const std::string &content_type);
  Result Patch(const std::string &path,
               ContentProviderWithoutLength content_provider,
               const std::string &content_type);
  Result Patch(const std::string &path, const Headers &headers,
               size_t content_length, ContentProvider content_provider,
               const std::string &content_type);
  Result Patch(const std::string &path, const Headers &headers,
               ContentProviderWithoutLength content_provider,
               const std::string &content_type);

  Result Delete(const std::string &path);
  Result Delete(const std::string &path, const Headers &headers);
  Result Delete(const std::string &path, const char *body,
                size_t content_length, const std::string &content_type);
  Result Delete(const std::string &path, const Headers &headers,
                const char *body, size_t content_length,
                const std::string &content_type);
  Result Delete(const std::string &path, const std::string &body,
                const std::string &content_type);
  Result Delete(const std::string &path, const Headers &headers,
                const std::string &body, const std::string &content_type);

  Result Options(const std::string &path);
  Result Options(const std::string &path, const Headers &headers);

  bool send(Request &req, Response &res, Error &error);
  Result send(const Request &req);

  size_t is_socket_open() const;

  socket_t socket() const;

  void stop();

  void set_hostname_addr_map(std::map<std::string, std::string> addr_map);

  void set_default_headers(Headers headers);

  void set_address_family(int family);
  void set_tcp_nodelay(bool on);
  void set_socket_options(SocketOptions socket_options);

  void set_connection_timeout(time_t sec, time_t usec = 0);
  template <class Rep, class Period>
  void
  set_connection_timeout(const std::chrono::duration<Rep, Period> &duration);

  void set_read_timeout(time_t sec, time_t usec = 0);
  template <class Rep, class Period>
  void set_read_timeout(const std::chrono::duration<Rep, Period> &duration);

  void set_write_timeout(time_t sec, time_t usec = 0);
  template <class Rep, class Period>
  void set_write_timeout(const std::chrono::duration<Rep, Period> &duration);

  void set_basic_auth(const std::string &username, const std::string &password);
  void set_bearer_token_auth(const std::string &token);
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
  void set_digest_auth(const std::string &username,
                       const std::string &password);
#endif

  void set_keep_alive(bool on);
  void set_follow_location(bool on);

  void set_url_encode(bool on);

  void set_compress(bool on);

  void set_decompress(bool on);

  void set_interface(const std::string &intf);

  void set_proxy(const std::string &host, int port);
  void set_proxy_basic_auth(const std::string &username,
                            const std::string &password);
  void set_proxy_bearer_token_auth(const std::string &token);
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
  void set_proxy_digest_auth(const std::string &username,
                             const std::string &password);
#endif

#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
  void enable_server_certificate_verification(bool enabled);
#endif

  void set_logger(Logger logger);

  // SSL
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
  void set_ca_cert_path(const std::string &ca_cert_file_path,
                        const std::string &ca_cert_dir_path = std::string());

  void set_ca_cert_store(X509_STORE *ca_cert_store);

  long get_openssl_verify_result() const;

  SSL_CTX *ssl_context() const;
#endif

private:
  // Held by base pointer, which relies on the virtual destructor of ClientImpl to clean up an
  // SSLClient properly.
  std::unique_ptr<ClientImpl> cli_;

#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
  // Records whether cli_ points to an SSLClient. Calls that exist only there, such as ssl_context
  // and get_openssl_verify_result, need to know this before casting.
  bool is_ssl_ = false;
#endif
};

#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
// Server that speaks TLS. It keeps one SSL_CTX for all connections and overrides the handling of
// accepted sockets to do the handshake first; routing, handlers and limits come from Server. Check
// is_valid after construction, since a constructor cannot return the failure of a certificate or
// key to load.
class SSLServer : public Server {
public:
  // Loads the certificate and key from files. The client CA arguments are optional and matter when
  // clients have to present certificates of their own.
  SSLServer(const char *cert_path, const char *private_key_path,
            const char *client_ca_cert_file_path = nullptr,
            const char *client_ca_cert_dir_path = nullptr,
            const char *private_key_password = nullptr);

  SSLServer(X509 *cert, EVP_PKEY *private_key,
            X509_STORE *client_ca_cert_store = nullptr);

  // Gives the caller the fresh context to configure in full, for instance cipher lists or protocol
  // versions. The callback returns false to report that the setup failed.
  SSLServer(
      const std::function<bool(SSL_CTX &ssl_ctx)> &setup_ssl_ctx_callback);

  ~SSLServer() override;

  bool is_valid() const override;

  SSL_CTX *ssl_context() const;

private:
  bool process_and_close_socket(socket_t sock) override;

  SSL_CTX *ctx_;
  // Guards ctx_ while sessions are created from it, since connections are handled on several
  // worker threads.
  std::mutex ctx_mutex_;
};

// Client that runs HTTP over TLS. It overrides the connection hooks of ClientImpl to set up the
// session, to check the server certificate against the host name and to read and write through the
// session. The certificate is checked during connection setup, before any request data is sent.
class SSLClient : public ClientImpl {
public:
  explicit SSLClient(const std::string &host);

  explicit SSLClient(const std::string &host, int port);

  explicit SSLClient(const std::string &host, int port,
                     const std::string &client_cert_path,
                     const std::string &client_key_path);

  explicit SSLClient(const std::string &host, int port, X509 *client_cert,
                     EVP_PKEY *client_key);

  ~SSLClient() override;

  bool is_valid() const override;

  // Hides the function of the same name in ClientImpl, which is not virtual. A call through a
  // ClientImpl pointer therefore reaches the base version, so cast to SSLClient first.
  void set_ca_cert_store(X509_STORE *ca_cert_store);

  long get_openssl_verify_result() const;

  SSL_CTX *ssl_context() const;

private:
  bool create_and_connect_socket(Socket &socket, Error &error) override;
  void shutdown_ssl(Socket &socket, bool shutdown_gracefully) override;
  void shutdown_ssl_impl(Socket &socket, bool shutdown_socket);

  bool process_socket(const Socket &socket,
                      std::function<bool(Stream &strm)> callback) override;
  bool is_ssl() const override;

  // TLS to a server behind a proxy first needs a CONNECT tunnel, and the proxy's answer arrives in
  // res. success is a separate output, because the proxy may answer properly and still refuse the
  // tunnel.
  bool connect_with_proxy(Socket &sock, Response &res, bool &success,
                          Error &error);
  bool initialize_ssl(Socket &socket, Error &error);

  bool load_certs();

  // Checks that the certificate was issued for the host being contacted; a valid signature chain
  // alone does not show that. The name may come from the subject alternative names or from the
  // older common name field, each with its own helper below.
  bool verify_host(X509 *server_cert) const;
  bool verify_host_with_subject_alt_name(X509 *server_cert) const;
  bool verify_host_with_common_name(X509 *server_cert) const;
  // Compares one name from the certificate with the client's host. The explicit length means that
  // the pattern need not be null-terminated.
  bool check_host_name(const char *pattern, size_t pattern_len) const;

  SSL_CTX *ctx_;
  std::mutex ctx_mutex_;
  // Makes sure the CA certificates are loaded into the context once, even when several connections
  // are started.
  std::once_flag initialize_cert_;

  std::vector<std::string> host_components_;

  // 0 is also the value of X509_V_OK in OpenSSL, so the initial state looks like a success. Read
  // it only after a connection has been attempted.
  long verify_result_ = 0;

  // Gives ClientImpl access to the private members here, for the case where a plain HTTP request
  // is redirected to an https address.
  friend class ClientImpl;
};
#endif

/*
 * Implementation of template methods.
 */

namespace detail {

// Splits any chrono duration into whole seconds and remaining microseconds, the pair that the
// timeout setters take. 1500 ms gives callback(1, 500000), and 250 ms gives callback(0, 250000).
// Anything finer than a microsecond is cut off, so 900 ns becomes (0, 0).
template <typename T, typename U>
inline void duration_to_sec_and_usec(const T &duration, U callback) {
  auto sec = std::chrono::duration_cast<std::chrono::seconds>(duration).count();
  // The whole seconds are subtracted first; otherwise 1500 ms would yield 1 second plus 1500000
  // microseconds and count the second twice.
  auto usec = std::chrono::duration_cast<std::chrono::microseconds>(
                  duration - std::chrono::seconds(sec))
                  .count();
  callback(static_cast<time_t>(sec), static_cast<time_t>(usec));
}

template <typename T>
inline T get_header_value(const Headers & /*headers*/,
                          const std::string & /*key*/, size_t /*id*/ = 0,
                          uint64_t /*def*/ = 0) {}

// Parses a header as an unsigned decimal number, as for Content-Length. The default applies only
// when no matching header is found: a value that does not start with a number gives 0, "12abc"
// gives 12, and a number too large gives the maximum that strtoull can return.
template <>
inline uint64_t get_header_value<uint64_t>(const Headers &headers,
                                           const std::string &key, size_t id,
                                           uint64_t def) {
  // The range covers every spelling of the name, because the multimap compares keys without regard
  // to case.
  auto rng = headers.equal_range(key);
  auto it = rng.first;
  // Steps to the requested occurrence. With two matching headers, ids 0 and 1 select them, while
  // id 2 lands on the end of the range and yields the default.
  std::advance(it, static_cast<ssize_t>(id));
  if (it != rng.second) {
    return std::strtoull(it->second.data(), nullptr, 10);
  }
  return def;
}

} // namespace detail

template <typename T>
inline T Request::get_header_value(const std::string &key, size_t id) const {
  // The default passed on is 0, so a missing header and one whose value is "0" look alike. Call
  // has_header first where the difference matters.
  return detail::get_header_value<T>(headers, key, id, 0);
}

template <typename T>
inline T Response::get_header_value(const std::string &key, size_t id) const {
  return detail::get_header_value<T>(headers, key, id, 0);
}

// Formats printf-style text and writes it to the stream, trying a stack buffer first so that short
// lines need no heap allocation. The arguments go straight to snprintf, so they must be types it
// accepts: pass c_str() and not a std::string. The result is that of write, or that of snprintf
// when it is zero or negative.
template <typename... Args>
inline ssize_t Stream::write_format(const char *fmt, const Args &...args) {
  const auto bufsiz = 2048;
  std::array<char, bufsiz> buf{};

  auto sn = snprintf(buf.data(), buf.size() - 1, fmt, args...);
  // Covers a formatting error and an empty result; in both cases nothing is sent.
  if (sn <= 0) { return sn; }

  auto n = static_cast<size_t>(sn);

  // snprintf returns the length the full text would need, without the terminator, even when it had
  // to cut it off. The size given was 2047, which holds 2046 characters, so a result of 2047 or
  // more means truncation.
  if (n >= buf.size() - 1) {
    std::vector<char> glowable_buf(buf.size());

    // Doubles the buffer until the text fits. For a text of 3000 characters, 3000 >= 2047 grows it
    // to 4096, the text is formatted again, and 3000 < 4095 ends the loop. The condition leaves
    // room for the terminator.
    while (n >= glowable_buf.size() - 1) {
      glowable_buf.resize(glowable_buf.size() * 2);
      // Formatting a second time is possible because the arguments are held by const reference and
      // are not consumed by the first attempt.
      n = static_cast<size_t>(
          snprintf(&glowable_buf[0], glowable_buf.size() - 1, fmt, args...));
    }
    // Writes n characters, so the terminator is not sent.
    return write(&glowable_buf[0], n);
  } else {
    return write(buf.data(), n);
  }
}

// Default options for a listening socket. The results of setsockopt are ignored, so an option that
// the system refuses does not stop the server from starting.
inline void default_socket_options(socket_t sock) {
  int yes = 1;
#ifdef _WIN32
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<char *>(&yes),
             sizeof(yes));
  setsockopt(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
             reinterpret_cast<char *>(&yes), sizeof(yes));
#else
#ifdef SO_REUSEPORT
  // Where the platform has SO_REUSEPORT it is used in place of SO_REUSEADDR. On Linux this allows
  // several sockets of the same user to bind to one port if all of them set the option, so a
  // second instance can start beside the first without an "address in use" error.
  setsockopt(sock, SOL_SOCKET, SO_REUSEPORT, reinterpret_cast<void *>(&yes),
             sizeof(yes));
#else
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<void *>(&yes),
             sizeof(yes));
#endif
#endif
}

// Accepts any chrono duration, so set_read_timeout(std::chrono::milliseconds(250)) becomes
// set_read_timeout(0, 250000). The call inside the lambda has two arguments and so picks the
// time_t overload; it does not recurse into this template.
template <class Rep, class Period>
inline Server &
Server::set_read_timeout(const std::chrono::duration<Rep, Period> &duration) {
  detail::duration_to_sec_and_usec(
      duration, [&](time_t sec, time_t usec) { set_read_timeout(sec, usec); });
  return *this;
}

// Follows the same pattern as the read timeout. The lambda captures this by reference capture,
// which is fine because it runs before the function returns.
template <class Rep, class Period>
inline Server &
Server::set_write_timeout(const std::chrono::duration<Rep, Period> &duration) {
  detail::duration_to_sec_and_usec(
      duration, [&](time_t sec, time_t usec) { set_write_timeout(sec, usec); });
  return *this;
}

// A duration below one microsecond turns into zero for both parts, which is the same as setting no
// interval.
template <class Rep, class Period>
inline Server &
Server::set_idle_interval(const std::chrono::duration<Rep, Period> &duration) {
  detail::duration_to_sec_and_usec(
      duration, [&](time_t sec, time_t usec) { set_idle_interval(sec, usec); });
  return *this;
}

// Names the enumerators for logs and messages. The strings are the enumerator names themselves and
// not sentences meant for end users.
inline std::string to_string(const Error error) {
  switch (error) {
  case Error::Success: return "Success";
  case Error::Connection: return "Connection";
  case Error::BindIPAddress: return "BindIPAddress";
  case Error::Read: return "Read";
  case Error::Write: return "Write";
  case Error::ExceedRedirectCount: return "ExceedRedirectCount";
  case Error::Canceled: return "Canceled";
  case Error::SSLConnection: return "SSLConnection";
  case Error::SSLLoadingCerts: return "SSLLoadingCerts";
  case Error::SSLServerVerification: return "SSLServerVerification";
  case Error::UnsupportedMultipartBoundaryChars:
    return "UnsupportedMultipartBoundaryChars";
  case Error::Compression: return "Compression";
  case Error::ConnectionTimeout: return "ConnectionTimeout";
  case Error::Unknown: return "Unknown";
  // Reached only by a value outside the enumeration, for example one cast from an integer. It then
  // falls through to "Invalid", which is distinct from the "Unknown" enumerator.
  default: break;
  }

  return "Invalid";
}

// Prints the name and the number, so Error::Read appears as "Read (4)".
inline std::ostream &operator<<(std::ostream &os, const Error &obj) {
  os << to_string(obj);
  // A scoped enum has no implicit conversion to an integer, hence the cast to its underlying type.
  os << " (" << static_cast<std::underlying_type<Error>::type>(obj) << ')';
  return os;
}

template <typename T>
inline T Result::get_request_header_value(const std::string &key,
                                          size_t id) const {
  // Looks in the headers that were sent, not in those of the response, and works even when the
  // result is empty.
  return detail::get_header_value<T>(request_headers_, key, id, 0);
}

// The three duration overloads of ClientImpl return nothing, unlike those of Server, so they
// cannot be chained.
template <class Rep, class Period>
inline void ClientImpl::set_connection_timeout(
    const std::chrono::duration<Rep, Period> &duration) {
  detail::duration_to_sec_and_usec(duration, [&](time_t sec, time_t usec) {
    set_connection_timeout(sec, usec);
  });
}

template <class Rep, class Period>
inline void ClientImpl::set_read_timeout(
    const std::chrono::duration<Rep, Period> &duration) {
  detail::duration_to_sec_and_usec(
      duration, [&](time_t sec, time_t usec) { set_read_timeout(sec, usec); });
}

template <class Rep, class Period>
inline void ClientImpl::set_write_timeout(
    const std::chrono::duration<Rep, Period> &duration) {
  detail::duration_to_sec_and_usec(
      duration, [&](time_t sec, time_t usec) { set_write_timeout(sec, usec); });
}

template <class Rep, class Period>
inline void Client::set_connection_timeout(
    const std::chrono::duration<Rep, Period> &duration) {
  // The setter is not virtual and belongs to ClientImpl, so the same code serves plain and TLS
  // clients. cli_ must not be null, which rules out a Client that has been moved from.
  cli_->set_connection_timeout(duration);
}

template <class Rep, class Period>
inline void
Client::set_read_timeout(const std::chrono::duration<Rep, Period> &duration) {
  cli_->set_read_timeout(duration);
}

template <class Rep, class Period>
inline void
Client::set_write_timeout(const std::chrono::duration<Rep, Period> &duration) {
  cli_->set_write_timeout(duration);
}

/*
 * Forward declarations and types that will be part of the .h file if split into
 * .h + .cc.
 */

std::string hosted_at(const std::string &hostname);

// Collects all addresses found for the name into the vector, where the overload above returns a
// single one.
void hosted_at(const std::string &hostname, std::vector<std::string> &addrs);

std::string append_query_params(const std::string &path, const Params &params);

// Returns the header name and its value as a pair, which can be inserted directly into a Headers
// map. The authentication helper below does the same.
std::pair<std::string, std::string> make_range_header(Ranges ranges);

// is_proxy selects the header name: Proxy-Authorization is meant for the proxy and Authorization
// for the final server. Basic authentication only base64-encodes the credentials, so it does not
// hide them on an unencrypted connection.
std::pair<std::string, std::string>
make_basic_authentication_header(const std::string &username,
                                 const std::string &password,
                                 bool is_proxy = false);

namespace detail {

std::string encode_query_param(const std::string &value);

// The flag exists because '+' stands for a space in form-encoded query text but is an ordinary
// character in a path.
std::string decode_url(const std::string &s, bool convert_plus_to_space);

void read_file(const std::string &path, std::string &out);

std::string trim_copy(const std::string &s);

// Reports each piece as a begin and end pointer into the original text, without copying. The
// pieces are not null-terminated and are valid only as long as that text is.
void split(const char *b, const char *e, char d,
           std::function<void(const char *, const char *)> fn);

bool process_client_socket(socket_t sock, time_t read_timeout_sec,
                           time_t read_timeout_usec, time_t write_timeout_sec,
                           time_t write_timeout_usec,
                           std::function<bool(Stream &)> callback);

// host and ip are separate so that a connection can go to a given address while the host name is
// kept for other uses. A failure is reported by INVALID_SOCKET, with the reason in error.
socket_t create_client_socket(
    const std::string &host, const std::string &ip, int port,
    int address_family, bool tcp_nodelay, SocketOptions socket_options,
    time_t connection_timeout_sec, time_t connection_timeout_usec,
    time_t read_timeout_sec, time_t read_timeout_usec, time_t write_timeout_sec,
    time_t write_timeout_usec, const std::string &intf, Error &error);

// Calls without a template argument reach this version, since the type of the template one cannot
// be deduced. The default for a missing header is a null pointer, which must be tested before a
// std::string is built from it.
const char *get_header_value(const Headers &headers, const std::string &key,
                             size_t id = 0, const char *def = nullptr);

std::string params_to_query_str(const Params &params);

void parse_query_text(const std::string &s, Params &params);

// Returns bool so that a malformed Range header can be told from a valid one; ranges should be
// used only after a true result.
bool parse_range_header(const std::string &s, Ranges &ranges);

// Hides a platform difference: Winsock sockets are closed with closesocket, POSIX ones with close.
int close_socket(socket_t sock);

ssize_t send_socket(socket_t sock, const void *ptr, size_t size, int flags);

ssize_t read_socket(socket_t sock, void *ptr, size_t size, int flags);

enum class EncodingType { None = 0, Gzip, Brotli };

// Needs both sides, because the client states which encodings it accepts and the type of the
// response decides whether compressing is worthwhile.
EncodingType encoding_type(const Request &req, const Response &res);

// Stream that lives in memory. Code written against Stream can write a message into it first, and
// the caller then fetches the bytes with get_buffer and sends them in one go, which avoids many
// small writes to a socket.
class BufferStream : public Stream {
public:
  BufferStream() = default;
  ~BufferStream() override = default;

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char *ptr, size_t size) override;
  ssize_t write(const char *ptr, size_t size) override;
  void get_remote_ip_and_port(std::string &ip, int &port) const override;
  void get_local_ip_and_port(std::string &ip, int &port) const override;
  socket_t socket() const override;

  // Returns a reference to the internal string, so it changes with later writes and ends with the
  // object; copy it to keep it.
  const std::string &get_buffer() const;

private:
  std::string buffer;
  size_t position = 0;
};

// Compresses a body in steps. compress may be called many times on one object, which keeps its
// state between calls, and the output goes to the callback in pieces that need not match the
// input. last must be true on the final call, or data still held inside the encoder would never be
// written.
class compressor {
public:
  virtual ~compressor() = default;

  typedef std::function<bool(const char *data, size_t data_len)> Callback;
  virtual bool compress(const char *data, size_t data_length, bool last,
                        Callback callback) = 0;
};

// The reverse of compressor. There is no last flag, because the compressed formats mark their own
// end. Check is_valid before the first call, since setting up the library state in the constructor
// can fail.
class decompressor {
public:
  virtual ~decompressor() = default;

  virtual bool is_valid() const = 0;

  typedef std::function<bool(const char *data, size_t data_len)> Callback;
  virtual bool decompress(const char *data, size_t data_length,
                          Callback callback) = 0;
};

class nocompressor : public compressor {
public:
  virtual ~nocompressor() = default;

  bool compress(const char *data, size_t data_length, bool /*last*/,
                Callback callback) override;
};

#ifdef CPPHTTPLIB_ZLIB_SUPPORT
// Wraps a zlib deflate stream that is set up in the constructor and released in the destructor. Do
// not copy an object of this class: two copies would share one internal zlib state and release it
// twice.
class gzip_compressor : public compressor {
public:
  gzip_compressor();
  ~gzip_compressor();

  bool compress(const char *data, size_t data_length, bool last,
                Callback callback) override;

private:
  // Remembers whether the zlib setup worked, because the constructor does not report it in any
  // other way.
  bool is_valid_ = false;
  z_stream strm_;
};

class gzip_decompressor : public decompressor {
public:
  gzip_decompressor();
  ~gzip_decompressor();

  bool is_valid() const override;

  bool decompress(const char *data, size_t data_length,
                  Callback callback) override;

private:
  bool is_valid_ = false;
  z_stream strm_;
};
#endif

#ifdef CPPHTTPLIB_BROTLI_SUPPORT
// Brotli counterpart, holding an opaque encoder state by raw pointer. As with the zlib classes,
// the destructor owns the cleanup, so objects must not be copied.
class brotli_compressor : public compressor {
public:
  brotli_compressor();
  ~brotli_compressor();

  bool compress(const char *data, size_t data_length, bool last,
                Callback callback) override;

private:
  BrotliEncoderState *state_ = nullptr;
};

class brotli_decompressor : public decompressor {
public:
  brotli_decompressor();
  ~brotli_decompressor();

  bool is_valid() const override;

  bool decompress(const char *data, size_t data_length,
                  Callback callback) override;

private:
  // Holds the decoder's last result between calls, because input may end in the middle of a
  // compressed block and decoding then goes on with the next piece.
  BrotliDecoderResult decoder_r;
  BrotliDecoderState *decoder_s = nullptr;
};
#endif

// NOTE: until the read size reaches `fixed_buffer_size`, use `fixed_buffer`
// to store data. The call can set memory on stack for performance.
class stream_line_reader {
public:
  // Keeps a reference to the stream and a pointer to the caller's buffer, so both must outlive the
  // reader. Typical use is a char array on the stack next to the reader, followed by a getline
  // call for each line.
  stream_line_reader(Stream &strm, char *fixed_buffer,
                     size_t fixed_buffer_size);
  // The text is in either the fixed or the growing buffer, so always fetch it through this call
  // and size(). The pointer should not be kept across another getline, which reuses the storage.
  const char *ptr() const;
  size_t size() const;
  // Lets callers insist on the CRLF ending that HTTP prescribes, as getline by itself may also
  // deliver a line that ends otherwise.
  bool end_with_crlf() const;
  bool getline();

private:
  void append(char c);

  Stream &strm_;
  char *fixed_buffer_;
  const size_t fixed_buffer_size_;
  // Number of characters now in the fixed buffer, not counting a terminator. It has to be reset
  // for each new line, together with glowable_buffer_.
  size_t fixed_buffer_used_size_ = 0;
  std::string glowable_buffer_;
};

} // namespace detail


} // namespace httplib

#if defined(_WIN32) && defined(CPPHTTPLIB_USE_POLL)
#undef poll
#endif

#endif // CPPHTTPLIB_HTTPLIB_H
