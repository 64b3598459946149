# Runs one build's test programs natively on Windows, each bounded in time, with gtest's XML
# output and any screenshots of failed GUI tests in -Results. Fails if any program fails.
# Usage: windows-tests.ps1 -Arch win64|win32 [-Results DIR] [-Minutes N]
param(
    [Parameter(Mandatory)][ValidateSet('win64', 'win32')][string]$Arch,
    [string]$Results = 'results',
    [int]$Minutes = 10
)
$ErrorActionPreference = 'Stop'
$programs = Join-Path $PSScriptRoot "$Arch/tests/windows"
New-Item -ItemType Directory -Force -Path $Results | Out-Null
$Results = (Resolve-Path $Results).Path
$env:SHELLFORGE_TEST_SCREENSHOTS = Join-Path $Results "$Arch-screenshots"

$failed = @()
foreach ($name in 'core_tests', 'gui_tests', 'model_tests') {
    Write-Host "== $Arch $name"
    $xml = Join-Path $Results "$Arch-$name.xml"
    $process = Start-Process -FilePath (Join-Path $programs "$name.exe") -NoNewWindow -PassThru `
        -WorkingDirectory $programs -ArgumentList "--gtest_output=xml:`"$xml`""
    $null = $process.Handle # keeps the exit code readable after the process ends
    if (-not $process.WaitForExit($Minutes * 60 * 1000)) {
        $process.Kill($true) # with the editor or HoldFile it started
        Write-Host "$Arch ${name}: still running after $Minutes minutes, stopped"
        $failed += $name
    } elseif ($process.ExitCode -ne 0) {
        Write-Host "$Arch ${name}: exit code $($process.ExitCode)"
        $failed += $name
    }
}
if ($failed.Count -gt 0) {
    Write-Host "$Arch failed: $($failed -join ', ')"
    exit 1
}
Write-Host "$Arch passed"
exit 0
