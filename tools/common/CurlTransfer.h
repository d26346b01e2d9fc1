// One libcurl request's handle and what came back, shared by the services' clients.
#pragma once

#include <QByteArray>
#include <QString>
#include <curl/curl.h>

#include "ServiceRequests.h" // kAnswerLimitBytes

// libcurl's global start, once per process; throws an AppError when it fails.
void initialiseCurlOnce();
QString curlText(CURLcode code);
// Codes that libcurl gives only before a request has left: an order that failed with one of them was
// not sent.
bool failsBeforeSending(CURLcode code);

struct CurlTransfer
{
    CurlTransfer(); // throws an AppError when libcurl cannot make a handle
    ~CurlTransfer();
    CurlTransfer(const CurlTransfer &) = delete;
    CurlTransfer &operator=(const CurlTransfer &) = delete;

    // The write callback: keeps the answer, and ends the transfer once it grows past the limit.
    static size_t take(char *data, size_t size, size_t count, void *user);
    CURLcode perform();
    int status() const;
    QByteArray header(const char *name) const; // the last answer's header, empty when it has none
    // Whether any of the request may have reached the service.
    bool mayHaveSent(CURLcode code) const;

    CURL *curl;
    curl_slist *headers = nullptr;
    QByteArray body;
    bool tooLarge = false;
};
