// The Debug Adapter Protocol server (being filled in).
#include "lib/dap/server.h"

namespace orv::dap {

Server::Server(Transport& transport, Host host) : transport_(transport), host_(std::move(host)) {}
Server::~Server() {
    if (reader_.joinable()) reader_.detach();
}
void Server::start(std::function<void()> wake) { wake_ = std::move(wake); }
bool Server::process_pending() { return !ended_; }
void Server::after_run() {}
bool Server::wait_while_stopped() { return false; }
void Server::program_ended(int) {}
void Server::output(const std::string&, const std::string&) {}

} // namespace orv::dap
