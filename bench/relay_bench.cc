// The relay against plain libcurl on a local server, over http and over https: 200 requests
// one after another and 50 at once, each request on a fresh connection on both sides. Plain
// libcurl verifies against the same root list, parsed once and shared by every connection.
// The relay is timed to the moment it hands the answer over, as the program waits for it.
// Prints the times and relay/plain.
#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "backend/src/relay/ck_request.h"
#include "tests/support_http/test_tls.h"

extern const unsigned char kQuillboxCaBundle[];
extern const std::size_t kQuillboxCaBundle_size;

namespace {

using Clock = std::chrono::steady_clock;
using quillbox::testing::RecordedRequest;
using quillbox::testing::TestHttpServer;

constexpr int kSequential = 200;
constexpr int kConcurrent = 50;
constexpr int kRounds = 15;

const std::string kRequestBody =
    R"({"query":{"recordType":"Task","sortBy":[{"fieldName":"createdAt","ascending":false}]},)"
    R"("resultsLimit":200,"zoneID":{"zoneName":"_defaultZone"}})";

std::string answer_body() {
  std::string body = R"({"records":[)";
  for (int i = 0; i < 20; ++i) {
    if (i) body += ",";
    body += R"({"recordName":"task-)" + std::to_string(i) +
            R"(","fields":{"title":{"value":"牛乳を買う \"急ぎ\""}}})";
  }
  return body + "]}";
}

size_t append(char* data, size_t size, size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

// The reference's root list: the program's own bytes, parsed once.
X509_STORE* reference_roots() {
  static X509_STORE* const store = [] {
    X509_STORE* roots = X509_STORE_new();
    BIO* pem = BIO_new_mem_buf(kQuillboxCaBundle, static_cast<int>(kQuillboxCaBundle_size));
    STACK_OF(X509_INFO)* items = PEM_X509_INFO_read_bio(pem, nullptr, nullptr, nullptr);
    for (int i = 0; i < sk_X509_INFO_num(items); ++i) {
      if (X509* cert = sk_X509_INFO_value(items, i)->x509) X509_STORE_add_cert(roots, cert);
    }
    sk_X509_INFO_pop_free(items, X509_INFO_free);
    BIO_free(pem);
    return roots;
  }();
  return store;
}

CURLcode share_reference_roots(CURL*, void* ssl_ctx, void*) {
  SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(ssl_ctx), reference_roots());
  return CURLE_OK;
}

// The reference: a bare easy handle per request with the same request on the wire.
bool plain_request(const std::string& url) {
  CURL* easy = curl_easy_init();
  if (!easy) return false;
  std::string body;
  curl_slist* headers = curl_slist_append(nullptr, "content-type: application/json");
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(kRequestBody.size()));
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, kRequestBody.data());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, append);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, share_reference_roots);
  const bool ok = curl_easy_perform(easy) == CURLE_OK;
  curl_slist_free_all(headers);
  curl_easy_cleanup(easy);
  return ok && !body.empty();
}

// The relay as the page meets it: the request, and the JSON answer handed over. Only the time
// up to the hand-over counts; the wait for it is the bench's own.
std::atomic<double> relay_handed_over_ms{0};

bool relay_request(const std::string& url) {
  struct Outcome {
    std::mutex mu;
    std::condition_variable arrived;
    std::optional<bool> ok;  // guarded by mu
  } outcome;
  const auto start = Clock::now();
  quillbox::ck_request_async(
      "POST", url, kRequestBody, [&outcome, start](shell::Result<quillbox::CkResponse> answer) {
        const bool ok = answer.ok() && quillbox::ck_response_json(answer.value()).size() > 20;
        relay_handed_over_ms.store(
            std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        std::lock_guard<std::mutex> lock(outcome.mu);
        outcome.ok = ok;
        outcome.arrived.notify_one();
      });
  std::unique_lock<std::mutex> lock(outcome.mu);
  outcome.arrived.wait(lock, [&] { return outcome.ok.has_value(); });
  return *outcome.ok;
}

using Request = bool (*)(const std::string&);

double elapsed_ms(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// One line: both figures and their ratio, with the verdict when the ratio has a target.
void report(const std::string& name, double relay, double plain, double target = 0) {
  const double ratio = relay / plain;
  std::printf("%-34s relay %8.2f ms   plain libcurl %8.2f ms   ratio relay/plain %.3f",
              name.c_str(), relay, plain, ratio);
  if (target > 0) std::printf(" (target <= %.2f)%s", target, ratio <= target ? "  ok" : "  MISSED");
  std::printf("\n");
}

// A local service, in the clear or with a certificate that the test root signs.
struct Service {
  const char* scheme;
  std::optional<quillbox::testing::TlsIdentity> tls;
};

double thread_cpu_ms() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// The relay's transfers run on its own thread ("qb-relay"); its CPU time counts with the
// caller's. Read from the kernel's per-thread run time, in ms; 0 when there is no such thread.
double relay_thread_cpu_ms() {
  static const std::string schedstat = [] {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
      std::ifstream comm(task.path() / "comm");
      std::string name;
      if (std::getline(comm, name) && name == "qb-relay")
        return (task.path() / "schedstat").string();
    }
    return std::string();
  }();
  if (schedstat.empty()) return 0;
  std::ifstream in(schedstat);
  double ns = 0;
  in >> ns;
  return ns / 1e6;
}

// The two sides take turns request by request, so a change in the machine's load falls on
// both alike. Medians per request keep a stall of the machine from deciding the ratio; the
// client thread's CPU time shows the relay's own cost apart from the waiting. The relay
// thread's time from one relay turn to the next (the plain turn between leaves it idle) goes
// to the earlier request, so that the work it does after answering counts too.
void compare_sequential(const std::string& answer, const Service& service) {
  TestHttpServer server([&](const RecordedRequest&) { return answer; },
                        TestHttpServer::Connections::kOneRequest, service.tls);
  const std::string url = server.url("/database/1/records/query");
  std::vector<double> relay_wall, plain_wall, relay_cpu, plain_cpu;
  double relay_thread_mark = relay_thread_cpu_ms();
  auto settle_relay_thread = [&] {
    const double now = relay_thread_cpu_ms();
    if (!relay_cpu.empty()) relay_cpu.back() += now - relay_thread_mark;
    relay_thread_mark = now;
  };
  for (int i = 0; i < kSequential; ++i) {
    for (int side = 0; side < 2; ++side) {
      const bool relay_turn = (side == 0) == (i % 2 == 0);
      if (relay_turn) settle_relay_thread();
      const double cpu_start = thread_cpu_ms();
      const auto start = Clock::now();
      if (!(relay_turn ? relay_request : plain_request)(url)) std::fprintf(stderr, "failed\n");
      (relay_turn ? relay_wall : plain_wall)
          .push_back(relay_turn ? relay_handed_over_ms.load() : elapsed_ms(start));
      (relay_turn ? relay_cpu : plain_cpu).push_back(thread_cpu_ms() - cpu_start);
    }
  }
  settle_relay_thread();
  const std::string scheme = service.scheme;
  report(scheme + ": 200 in sequence, wall", median(relay_wall) * kSequential,
         median(plain_wall) * kSequential, 1.10);
  report(scheme + ": 200 in sequence, CPU", median(relay_cpu) * kSequential,
         median(plain_cpu) * kSequential);
  report(scheme + ": CPU per call", median(relay_cpu), median(plain_cpu), service.tls ? 1.50 : 0);
}

double burst_ms(Request request, const std::string& url) {
  std::vector<std::thread> threads;
  const auto start = Clock::now();
  for (int i = 0; i < kConcurrent; ++i) {
    threads.emplace_back([&] {
      if (!request(url)) std::fprintf(stderr, "failed\n");
    });
  }
  for (std::thread& thread : threads) thread.join();
  return elapsed_ms(start);
}

// Bursts take turns too; a fresh server per round keeps its thread count low.
void compare_concurrent(const std::string& answer, const Service& service) {
  std::vector<double> relay, plain;
  for (int round = 0; round < kRounds; ++round) {
    TestHttpServer server([&](const RecordedRequest&) { return answer; },
                          TestHttpServer::Connections::kOneRequest, service.tls);
    const std::string url = server.url("/database/1/records/query");
    if (round % 2 == 0) {
      relay.push_back(burst_ms(relay_request, url));
      plain.push_back(burst_ms(plain_request, url));
    } else {
      plain.push_back(burst_ms(plain_request, url));
      relay.push_back(burst_ms(relay_request, url));
    }
  }
  report(std::string(service.scheme) + ": 50 requests at once", median(relay), median(plain));
}

}  // namespace

int main() {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  std::vector<Service> services = {{"http", std::nullopt}};
  if (quillbox::testing::have_test_root()) {
    services.push_back({"https", quillbox::testing::signed_identity()});
  }
  // Warm both paths once (libcurl's and the relay's one-time set-up, the relay's root list).
  for (const Service& service : services) {
    TestHttpServer server(
        [](const RecordedRequest&) { return quillbox::testing::http_answer(200, "{}"); },
        TestHttpServer::Connections::kOneRequest, service.tls);
    relay_request(server.url("/"));
    plain_request(server.url("/"));
  }
  const std::string answer = quillbox::testing::http_answer(200, answer_body());
  std::printf(
      "bench_relay: fresh connection per request; in sequence: median request x 200, the relay"
      " to its hand-over; at once: median of %d bursts%s\n",
      kRounds, services.size() > 1 ? "" : "; https left out (built without QUILLBOX_TEST_ROOT)");
  for (const Service& service : services) {
    compare_sequential(answer, service);
    compare_concurrent(answer, service);
  }
  return 0;
}
