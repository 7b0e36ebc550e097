// The server's TLS context: modern protocol versions only, with the operator's files.
#include "server/core/store_error.h"
#include "server/http/http_server_impl.h"

namespace brambledock::store {

void configure_tls(ssl::context& context, const TlsFiles& files) {
    context.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                        ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::single_dh_use);
    error_code error;
    context.use_certificate_chain_file(files.certificate.string(), error);
    if (!error) {
        context.use_private_key_file(files.key.string(), ssl::context::pem, error);
    }
    if (error) {
        throw StoreError::internal("cannot load the TLS certificate " + files.certificate.string() +
                                   " or key " + files.key.string() + ": " + error.message());
    }
}

} // namespace brambledock::store
