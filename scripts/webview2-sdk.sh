#!/usr/bin/env bash
# Restores the WebView2 SDK (headers, import library and WebView2Loader.dll) from NuGet with
# the machine's dotnet, into a cache under build/, and prints the package folder. The
# version is pinned; a second run with the folder present asks no registry. `make
# windows-deps` runs it; configuring the Windows build only asks where it is (--path).
#   scripts/webview2-sdk.sh [--path]
set -euo pipefail

version=1.0.2903.40
root=$(cd "$(dirname "$0")/.." && pwd)
cache="$root/build/nuget"
package="$cache/microsoft.web.webview2/$version"
if [[ ${1:-} == --path ]]; then
  echo "$package"
  exit 0
fi

if [[ ! -f "$package/build/native/include/WebView2.h" ]]; then
  work="$cache/restore"
  mkdir -p "$work"
  # A project that exists only to name the package: dotnet restore fetches it into $cache.
  cat >"$work/restore.csproj" <<PROJECT
<Project Sdk="Microsoft.NET.Sdk">
  <PropertyGroup>
    <TargetFramework>netstandard2.0</TargetFramework>
  </PropertyGroup>
  <ItemGroup>
    <PackageReference Include="Microsoft.Web.WebView2" Version="$version" />
  </ItemGroup>
</Project>
PROJECT
  DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1 \
    dotnet restore "$work/restore.csproj" --packages "$cache" >&2
fi
echo "$package"
