#include "catalogdb/catalog_thread.h"

#include <utility>

namespace qimubox {

CatalogThread::CatalogThread() = default;

CatalogThread::~CatalogThread() { close(); }

void CatalogThread::adopt(Connection connection) {
  auto handed = std::make_shared<Connection>(std::move(connection));
  worker_.submit([this, handed](std::stop_token) { connection_ = std::move(*handed); });
}

void CatalogThread::close() {
  worker_.stop();
  // The worker is joined: the connection is this thread's now.
  qimubox::close(connection_);
  closed_ = true;
}

}  // namespace qimubox
