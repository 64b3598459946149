/* Version numbers live here only; plain #defines so windres can read them too. */
#ifndef SHELLFORGE_VERSION_H
#define SHELLFORGE_VERSION_H

#define SHELLFORGE_VERSION_MAJOR 1
#define SHELLFORGE_VERSION_MINOR 0
#define SHELLFORGE_VERSION_PATCH 0
#define SHELLFORGE_VERSION_BUILD 0

#define SHELLFORGE_VERSION_STRING "1.0.0.0"
#define SHELLFORGE_PRODUCT_NAME "Shellforge"
#define SHELLFORGE_COMPANY_NAME "Shellforge Project"

#endif
