// Keeps libxml2 quiet on this thread for a while. Some libxml2 errors are
// raised without any parser or XPath context (the XPath compiler reports a
// character outside XML's range that way) and go to the thread's generic
// handler, which prints to standard error. While an object of this class
// lives, a structured handler that drops them takes precedence on this
// thread; the one in place before, perhaps the host's own, is put back
// when it goes.
#ifndef ORVANE_SUPPORT_QUIETLIBXMLERRORS_H
#define ORVANE_SUPPORT_QUIETLIBXMLERRORS_H

#include <libxml/xmlerror.h>

class QuietLibXmlErrors {
public:
    QuietLibXmlErrors();
    ~QuietLibXmlErrors();
    QuietLibXmlErrors(const QuietLibXmlErrors &) = delete;
    QuietLibXmlErrors &operator=(const QuietLibXmlErrors &) = delete;

private:
    xmlStructuredErrorFunc m_pStructured;
    void *m_pStructuredContext;
};

#endif
