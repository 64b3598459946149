/* Shared by the .rc and C++; #ifndef guard because some windres versions mishandle #pragma once. */
#ifndef SHELLFORGE_RESOURCE_IDS_H
#define SHELLFORGE_RESOURCE_IDS_H

#define IDI_MAIN 1
#define IDR_BANNER 101

#endif
